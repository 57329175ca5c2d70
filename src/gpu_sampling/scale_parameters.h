#pragma once

namespace vorn::gpu_sampling {

// The constant buffer of every pass: the sizes of the whole render_regions call.
struct ScaleParameters {
  float source_width = 0;
  float source_height = 0;
  float target_width = 0;
  float target_height = 0;

  bool operator==(const ScaleParameters&) const = default;
};

}  // namespace vorn::gpu_sampling
