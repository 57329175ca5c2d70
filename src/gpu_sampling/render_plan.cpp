/*
 * Turns one draw request into an ordered list of passes, each naming the surfaces it reads and
 * writes and the rectangles it draws. The dirty area is settled in source pixels first, then
 * mapped into the pixels of each pass's output. Intermediates keep their contents between calls,
 * so a partial redraw relies on an earlier full one made for the same sizes.
 */
#include "gpu_sampling/render_plan.h"

#include <algorithm>

namespace vorn::gpu_sampling {
namespace {

using regions::AxisMapping;
using regions::map_dirty_regions;

// Footprint of the defringe program around every pixel: 4 columns (the row window) and 16 rows
// (the stroke search) on each side.
constexpr std::int32_t kDefringeMarginX = 4;
constexpr std::int32_t kDefringeMarginY = 16;

// One shrinking axis is enough: 1920x1080 to 1280x2160 takes the two-pass path although its height
// grows.
bool reduces(Size source, Size target) {
  return target.width < source.width || target.height < source.height;
}

void plan_quality(RenderPlan& plan, const RegionList& dirty, Size source, Size target) {
  const RegionList expanded =
      regions::expand_and_merge(dirty, kDefringeMarginX, kDefringeMarginY, regions::whole(source));
  if (expanded.empty()) return;
  if (source == target) {
    plan.passes.push_back({Program::Defringe, Surface::Source, Surface::Target, target, expanded});
    return;
  }
  plan.passes.push_back(
      {Program::Defringe, Surface::Source, Surface::IntermediateA, source, expanded});
  if (reduces(source, target)) {
    const Size between{target.width, source.height};
    // Held at 1 or more, so a growing axis still maps with 3.0. For 3840 to 1920, sx is 2.0 and
    // the mapping gets 6.0.
    const double sx = std::max(static_cast<double>(source.width) / target.width, 1.0);
    const double sy = std::max(static_cast<double>(source.height) / target.height, 1.0);
    RegionList h = map_dirty_regions(expanded, source, between, AxisMapping{true, 3.0 * sx},
                                     AxisMapping{false, 0.0});
    // Starts from h, not from expanded, because this pass reads what the horizontal pass wrote.
    RegionList v =
        map_dirty_regions(h, between, target, AxisMapping{false, 0.0}, AxisMapping{true, 3.0 * sy});
    plan.passes.push_back({Program::Horizontal, Surface::IntermediateA, Surface::IntermediateB,
                           between, std::move(h)});
    plan.passes.push_back(
        {Program::Vertical, Surface::IntermediateB, Surface::Target, target, std::move(v)});
    return;
  }
  RegionList u =
      map_dirty_regions(expanded, source, target, AxisMapping{true, 4.0}, AxisMapping{true, 4.0});
  plan.passes.push_back(
      {Program::Upscale, Surface::IntermediateA, Surface::Target, target, std::move(u)});
}

}  // namespace

RenderPlan plan_render_regions(bool high_performance, IntermediatesKey& key, Size source,
                               Size target, const std::optional<RegionList>& regions) {
  RenderPlan plan;
  const Region frame = regions::whole(source);
  RegionList dirty;
  // Fresh intermediates hold no earlier frame, so the whole frame is drawn whatever regions say.
  // The key changes here, before any texture exists; a caller that fails to create them must
  // discard it.
  if (!key.valid || key.source != source || key.target != target) {
    plan.rebuild_intermediates = true;
    plan.needs_a = !high_performance;
    plan.needs_b = !high_performance && reduces(source, target);
    key = {true, source, target};
    dirty.push_back(frame);
  } else if (regions) {
    dirty = regions::clip_and_merge(*regions, frame);
    if (dirty.empty()) return plan;
  } else {
    dirty.push_back(frame);
  }

  if (high_performance) {
    RegionList mapped = map_dirty_regions(dirty, source, target, regions::AxisMapping{true, 2.0},
                                          regions::AxisMapping{true, 2.0});
    plan.passes.push_back(
        {Program::Sampling, Surface::Source, Surface::Target, target, std::move(mapped)});
  } else {
    plan_quality(plan, dirty, source, target);
  }
  return plan;
}

}  // namespace vorn::gpu_sampling
