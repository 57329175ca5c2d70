#pragma once

#include <optional>

#include "gpu_sampling/cpu_image.h"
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

  bool high_performance_;
  RowPool& pool_;
  IntermediatesKey key_;
  Bgra8Image intermediate_a_;
  Rgba32fImage intermediate_b_;
  RenderPlan plan_;
};

}  // namespace vorn::gpu_sampling
