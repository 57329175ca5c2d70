#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/cpu_sampler.h"
#include "gpu_sampling/exact_area.h"
#include "gpu_sampling/lanczos.h"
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

// What a pass computes from its geometry alone, before any row: the taps of its columns (or,
// for the vertical pass, of its rows). The same from frame to frame, so the pipeline keeps it.
struct PassTaps {
  std::optional<exact_area::ColumnTable> area_columns;  // when sampling takes the exact-area path
  std::vector<cpu::Tap> bilinear_columns;               // when sampling does not
  std::vector<lanczos::Taps> lanczos;                   // per column (horizontal) or row (vertical)
  lanczos::ColumnPairs lanczos_pairs;                   // of the horizontal pass's columns
};

// `input_width`: the width of the surface the pass reads.
PassTaps make_pass_taps(Program program, const ScaleParameters& scale, const Region& scissor,
                        std::int32_t input_width);

// One pixel program drawn into one scissor rectangle, as the GPU would: the program runs for
// the centre of every covered pixel, texels are addressed and filtered with the sampler's
// conventions (clamped, bilinear, texel centres at .5), arithmetic is 32-bit float, and
// results are rounded to UNORM8 or kept as floats by the output's format. `taps` (from
// make_pass_taps for the same geometry) must outlive the pass; run_rows may run on many threads
// at once.
class CpuPass {
 public:
  CpuPass(Program program, PassInput input, PassOutput output, ScaleParameters scale,
          Region scissor, const PassTaps& taps);

  const Region& scissor() const { return scissor_; }
  // Draws rows [y_begin, y_end) of the scissor rectangle.
  void run_rows(std::int32_t y_begin, std::int32_t y_end) const;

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
  const PassTaps& taps_;
  std::uint64_t draw_ = 0;  // the draw id of the exact-area path's or the defringe's rows
};

}  // namespace vorn::gpu_sampling
