#pragma once

#include <cstdint>
#include <vector>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/cpu_sampler.h"
#include "gpu_sampling/exact_area.h"
#include "gpu_sampling/render_plan.h"
#include "gpu_sampling/scale_parameters.h"

namespace vorn::gpu_sampling {

// What a pass reads: the BGRA8 source or intermediate A, or the float intermediate B.
struct PassInput {
  ConstBgra8View bgra8;
  const Rgba32fImage* rgba32f = nullptr;
};

// What a pass writes; exactly one is set.
struct PassOutput {
  Bgra8View bgra8;
  Rgba32fImage* rgba32f = nullptr;
};

// One pixel program drawn into one scissor rectangle, as the GPU would: the program runs for
// the centre of every covered pixel, texels are addressed and filtered with the sampler's
// conventions (clamped, bilinear, texel centres at .5), arithmetic is 32-bit float, and
// results are rounded to UNORM8 or kept as floats by the output's format. Construction
// precomputes what depends only on the column; run_rows may run on many threads at once.
class CpuPass {
 public:
  CpuPass(Program program, PassInput input, PassOutput output, ScaleParameters scale,
          Region scissor);

  const Region& scissor() const { return scissor_; }
  // Draws rows [y_begin, y_end) of the scissor rectangle.
  void run_rows(std::int32_t y_begin, std::int32_t y_end) const;

  struct LanczosTaps {
    std::int32_t first = 0;
    std::vector<float> weights;
    float total = 0;
  };

 private:
  void run_bilinear(std::int32_t y) const;
  void run_exact_area(std::int32_t y) const;
  void run_defringe(std::int32_t y) const;
  void run_horizontal(std::int32_t y) const;
  void run_vertical(std::int32_t y) const;
  void run_upscale(std::int32_t y) const;

  Program program_;
  PassInput input_;
  PassOutput output_;
  ScaleParameters scale_;
  Region scissor_;
  exact_area::ColumnTable area_columns_;  // id 0 unless the pass takes the exact-area path
  std::vector<cpu::Tap> bilinear_columns_;
  std::vector<LanczosTaps> lanczos_taps_;  // per column (horizontal) or row (vertical)
};

}  // namespace vorn::gpu_sampling
