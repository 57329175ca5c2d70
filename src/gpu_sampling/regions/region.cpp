/*
 * Keeps lists of dirty rectangles small and inside an image. Growing and mapping first move the
 * edges with saturating arithmetic, then clip to the bounds, drop what is empty and merge what is
 * left. Only after the last merge is the list's length checked, so it may pass the limit while it
 * is being built.
 */
#include "gpu_sampling/regions/region.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::gpu_sampling::regions {
namespace {

// Right and bottom are exclusive, so equal edges mean adjacent: columns [0, 10) and [10, 20) count
// as touching when the rows meet too, and so do shared corners.
bool overlaps_or_touches(const Region& r, const Region& n) {
  return !(r.right < n.left) && !(n.right < r.left) && !(r.bottom < n.top) && !(n.bottom < r.top);
}

void collapse_if_over_limit(RegionList& list) {
  if (list.size() <= kMaxRegions) return;
  Region box = list.front();
  for (const Region& r : list) box = bounding_box(box, r);
  list.assign(1, box);
}

// Saturating conversion; not-a-number becomes 0, so the rounding step below yields -1 or 1.
std::int32_t saturate_i32(double value) {
  // std::clamp would let not-a-number through, and casting that to an integer is undefined.
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

std::int32_t add_saturating(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{a} + b, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// Low rounds down and high rounds up, so the result covers every partly touched pixel. From 200 to
// 100 with margin 1, [10, 20) has scale 2: 4.5 and 10.5 become 4 and 11, then 3 and 12.
void map_axis(std::int32_t& low, std::int32_t& high, std::int32_t from, std::int32_t to,
              double margin) {
  const double scale = static_cast<double>(from) / static_cast<double>(to);
  const double mapped_low = std::floor((low - margin) / scale);
  const double mapped_high = std::ceil((high + margin) / scale);
  low = add_saturating(saturate_i32(mapped_low), -1);
  high = add_saturating(saturate_i32(mapped_high), 1);
}

}  // namespace

Region whole(Size size) { return {0, 0, size.width, size.height}; }

Region bounding_box(const Region& a, const Region& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Disjoint inputs give left >= right or top >= bottom, which callers detect with empty().
Region clip(const Region& region, const Region& bounds) {
  return {std::max(region.left, bounds.left), std::max(region.top, bounds.top),
          std::min(region.right, bounds.right), std::min(region.bottom, bounds.bottom)};
}

void merge_region(RegionList& list, Region region) {
  for (std::size_t i = 0; i < list.size();) {
    if (overlaps_or_touches(list[i], region)) {
      region = bounding_box(region, list[i]);
      list[i] = list.back();
      list.pop_back();
      // The grown box can reach regions already passed, so the scan restarts; each restart follows
      // a removal, so it ends. With {0,0,2,2} and {4,0,6,10} listed, {0,8,4,10} misses the first,
      // absorbs the second and becomes {0,0,6,10}, which now covers the first.
      i = 0;
    } else {
      ++i;
    }
  }
  list.push_back(region);
}

RegionList clip_and_merge(const RegionList& regions, Region bounds) {
  RegionList merged;
  for (const Region& r : regions) {
    // Clipping comes before merging, so parts outside the bounds cannot join two regions.
    const Region clipped = clip(r, bounds);
    if (!clipped.empty()) merge_region(merged, clipped);
  }
  collapse_if_over_limit(merged);
  return merged;
}

RegionList expand_and_merge(const RegionList& regions, std::int32_t dx, std::int32_t dy,
                            Region bounds) {
  RegionList expanded;
  expanded.reserve(regions.size());
  for (const Region& r : regions) {
    expanded.push_back({add_saturating(r.left, -dx), add_saturating(r.top, -dy),
                        add_saturating(r.right, dx), add_saturating(r.bottom, dy)});
  }
  return clip_and_merge(expanded, bounds);
}

RegionList map_dirty_regions(const RegionList& regions, Size from, Size to, AxisMapping x,
                             AxisMapping y) {
  RegionList mapped;
  const Region bounds = whole(to);
  for (Region r : regions) {
    if (x.on) map_axis(r.left, r.right, from.width, to.width, x.margin);
    if (y.on) map_axis(r.top, r.bottom, from.height, to.height, y.margin);
    r = clip(r, bounds);
    if (!r.empty()) merge_region(mapped, r);
  }
  collapse_if_over_limit(mapped);
  return mapped;
}

}  // namespace vorn::gpu_sampling::regions
