#pragma once

#include <cstdint>
#include <vector>

namespace vorn::gpu_sampling::regions {

// A rectangle in pixels; right and bottom are exclusive.
struct Region {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  bool empty() const { return left >= right || top >= bottom; }
  bool operator==(const Region&) const = default;
};

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const Size&) const = default;
};

using RegionList = std::vector<Region>;

// More regions than this after a merge step collapse into their one bounding box: every region
// is one scissored draw.
inline constexpr std::size_t kMaxRegions = 16;

Region whole(Size size);
Region bounding_box(const Region& a, const Region& b);
Region clip(const Region& region, const Region& bounds);

// Adds `region` to `list`, first absorbing every listed region that overlaps or touches it.
void merge_region(RegionList& list, Region region);

// Clips every region to `bounds`, drops empty ones, merges the rest and collapses the list when
// more than kMaxRegions remain.
RegionList clip_and_merge(const RegionList& regions, Region bounds);

// Grows every region by the given amounts on each side, then clip_and_merge to `bounds`.
RegionList expand_and_merge(const RegionList& regions, std::int32_t dx, std::int32_t dy,
                            Region bounds);

struct AxisMapping {
  bool on = false;
  double margin = 0.0;  // in pixels of the "from" size
};

// Maps regions of an image of size `from` onto one of size `to` along the axes that are on,
// widened by the margin and by one pixel of rounding on each side, then clipped and merged.
RegionList map_dirty_regions(const RegionList& regions, Size from, Size to, AxisMapping x,
                             AxisMapping y);

}  // namespace vorn::gpu_sampling::regions
