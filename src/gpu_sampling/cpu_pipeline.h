#pragma once

#include <optional>
#include <vector>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/cpu_programs.h"
#include "gpu_sampling/render_plan.h"
#include "gpu_sampling/row_pool.h"

namespace vorn::gpu_sampling {

// The sampling pipeline on the CPU: the same plan and the same programs as the Direct3D
// pipeline, with the intermediates kept from call to call. Used by the simulated machine's
// renderer and as the reference of the programs.
class CpuSamplingPipeline {
 public:
  CpuSamplingPipeline(bool high_performance, RowPool& pool)
      : high_performance_(high_performance), pool_(pool) {}

  // Resamples `source` into `target` (sizes from the views); `regions` in source pixels, none
  // for the whole frame. Returns the plan it drew.
  const RenderPlan& render_regions(ConstBgra8View source, Bgra8View target,
                                   const std::optional<RegionList>& regions);

 private:
  void draw(const Pass& pass, ConstBgra8View source, Bgra8View target);
  const PassTaps& taps_for(Program program, const ScaleParameters& scale, const Region& scissor,
                           std::int32_t input_width);

  // The taps of the passes drawn, by geometry. Whole frames draw the same passes each time, and
  // computing their taps again would cost a high-performance frame a tenth of its time, spent
  // before the rows can be shared out.
  struct KeptTaps {
    Program program;
    ScaleParameters scale;
    Region scissor;
    std::int32_t input_width;
    PassTaps taps;
  };

  bool high_performance_;
  RowPool& pool_;
  IntermediatesKey key_;
  Bgra8Image intermediate_a_;
  Rgba32fImage intermediate_b_;
  RenderPlan plan_;
  std::vector<KeptTaps> kept_taps_;   // of the last render
  std::vector<KeptTaps> drawn_taps_;  // of this one
};

}  // namespace vorn::gpu_sampling
