#pragma once

#include <optional>
#include <vector>

#include "gpu_sampling/regions/region.h"

namespace vorn::gpu_sampling {

using regions::Region;
using regions::RegionList;
using regions::Size;

// The pixel programs of the two HLSL texts.
enum class Program { Sampling, Defringe, Horizontal, Vertical, Upscale };

// Where a pass reads and writes: the caller's source and target, and the two intermediates of
// quality mode (A: source size, UNORM8; B: target width x source height, 32-bit float).
enum class Surface { Source, IntermediateA, IntermediateB, Target };

struct Pass {
  Program program;
  Surface input;
  Surface output;
  Size output_size;
  RegionList regions;  // scissor rectangles, at most kMaxRegions
};

// The sizes the intermediates were made for.
struct IntermediatesKey {
  bool valid = false;
  Size source;
  Size target;
};

struct RenderPlan {
  // The intermediates must be released and, in quality mode, made again for the new sizes.
  bool rebuild_intermediates = false;
  bool needs_a = false;
  bool needs_b = false;
  std::vector<Pass> passes;  // empty: nothing to draw
};

// Plans one render_regions call. `regions` are in source pixels; none means the whole frame,
// and a rebuild of the intermediates ignores them. Updates `key` when it plans a rebuild.
RenderPlan plan_render_regions(bool high_performance, IntermediatesKey& key, Size source,
                               Size target, const std::optional<RegionList>& regions);

}  // namespace vorn::gpu_sampling
