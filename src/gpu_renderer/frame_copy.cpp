/*
 * Brings the source copy up to date with each captured frame while copying as few pixels as is
 * worthwhile. plan_copy turns the duplication's move and dirty rectangles into a region list and
 * picks a whole copy, a copy by regions, or none. copy_source_frame carries that out from the same
 * CopyBuffers and adds it to the statistics, which log_dirty_copy_stats prints and resets.
 * Whenever the rectangles can't be read or used, the whole frame is copied, so doubt costs time
 * but not correct pixels.
 */
#include <algorithm>
#include <cstdio>
#include <limits>

#include "gpu_renderer/frame_loop.h"
#include "gpu_sampling/renderer_log.h"

namespace vorn::gpu_renderer {
namespace {

// Buffer sizes are passed to the duplication as 32-bit byte counts, so a larger one would be cut
// short by the cast.
constexpr std::uint64_t kMaxBufferBytes = std::numeric_limits<std::uint32_t>::max();

// Stops at the largest 64-bit value instead of wrapping. The division finds the overflow before it
// happens, and the zero test keeps it from dividing by zero.
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// Reads one kind of rectangles into `buffer`; the number read, or nothing when a whole copy
// must stand in (failure, an answer that does not fit the buffer or the entry size).
template <class Entry, class Read>
std::optional<std::size_t> read_rects(std::vector<Entry>& buffer, std::uint64_t entries,
                                      Read&& read) {
  entries = std::max<std::uint64_t>(entries, 1);
  const std::uint64_t bytes = entries * sizeof(Entry);
  if (bytes > kMaxBufferBytes) return std::nullopt;
  // The buffer only grows, so later frames reuse its memory; entries past the returned count are
  // left over from earlier reads.
  if (buffer.size() < entries) buffer.resize(entries);
  std::uint32_t required = 0;
  const HResult result = read(static_cast<std::uint32_t>(bytes), buffer.data(), required);
  // With 16-byte entries, 48 required bytes give 3 rectangles, while 40 are not a whole number of
  // entries and give nothing.
  if (failed(result) || required > bytes || required % sizeof(Entry) != 0) return std::nullopt;
  return required / sizeof(Entry);
}

// Adds a region to the list; false when it is out of bounds or one too many.
bool list_region(RegionList& regions, const Region& r, Size size) {
  // Edges may touch the frame's border: right may equal the width, but not pass it.
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > size.width ||
      r.bottom > size.height)
    return false;
  // A repeated region is accepted without a second entry, so it is neither copied nor counted
  // twice. Checking this before the limit lets a repeat pass even when the list is full.
  if (std::find(regions.begin(), regions.end(), r) != regions.end()) return true;
  if (regions.size() == kMaxCopyRegions) return false;
  regions.push_back(r);
  return true;
}

}  // namespace

CopyPlan plan_copy(Duplication& duplication, const FrameInfo& info, Size size,
                   bool copy_whole_frames, bool texture_rebuilt, CopyBuffers& buffers) {
  // has_regions is false here because buffers.regions may still hold an earlier frame's list or a
  // half-filled one.
  constexpr CopyPlan kWholeUnlisted{CopyAction::Whole, false, 0};
  // A rebuilt texture holds no earlier frame, so copying only the changes would leave the rest
  // undefined.
  if (copy_whole_frames || texture_rebuilt) return kWholeUnlisted;
  const std::uint64_t pixels = static_cast<std::uint64_t>(size.width) * size.height;
  // Fifty per cent of the frame, kept in integers by comparing it with area * 100. At 1920x1080
  // the budget is 103,680,000, which an area of 1,036,800 pixels, exactly half, just reaches.
  const std::uint64_t budget = pixels * 50;
  const std::uint32_t metadata = info.total_metadata_buffer_size;
  // No metadata means no listed change, so nothing is copied. The budget is zero only for a frame
  // without pixels, which is planned as Whole.
  if (metadata == 0) {
    buffers.regions.clear();
    return budget == 0 ? CopyPlan{CopyAction::Whole, true, 0}
                       : CopyPlan{CopyAction::Nothing, true, 0};
  }
  if (metadata > kMaxMetadataBytes) return kWholeUnlisted;

  // The metadata size covers both kinds of rectangles, so each buffer is made large enough to hold
  // all of it, rounded up to whole entries: 50 bytes give 3 moves of 24 bytes or 4 dirty
  // rectangles of 16.
  const auto moves = read_rects(buffers.moves, (std::uint64_t{metadata} + 23) / 24,
                                [&](std::uint32_t bytes, MoveRect* data, std::uint32_t& required) {
                                  return duplication.frame_move_rects(bytes, data, required);
                                });
  if (!moves) return kWholeUnlisted;
  const auto dirty = read_rects(buffers.dirty, (std::uint64_t{metadata} + 15) / 16,
                                [&](std::uint32_t bytes, Region* data, std::uint32_t& required) {
                                  return duplication.frame_dirty_rects(bytes, data, required);
                                });
  if (!dirty) return kWholeUnlisted;

  buffers.regions.clear();
  // Only the destination of a move is listed: the acquired image already shows the moved pixels,
  // so they are copied from there like any other change.
  for (std::size_t i = 0; i < *moves; ++i)
    if (!list_region(buffers.regions, buffers.moves[i].destination, size)) return kWholeUnlisted;
  for (std::size_t i = 0; i < *dirty; ++i)
    if (!list_region(buffers.regions, buffers.dirty[i], size)) return kWholeUnlisted;

  if (buffers.regions.empty())
    return budget == 0 ? CopyPlan{CopyAction::Whole, true, 0}
                       : CopyPlan{CopyAction::Nothing, true, 0};
  // Regions that overlap without being equal are each counted in full, so the sum can exceed the
  // real area and tips the choice towards a whole copy.
  std::uint64_t area = 0;
  for (const Region& r : buffers.regions)
    area +=
        static_cast<std::uint64_t>(r.right - r.left) * static_cast<std::uint64_t>(r.bottom - r.top);
  if (area * 100 >= budget) return CopyPlan{CopyAction::Whole, true, area};
  return CopyPlan{CopyAction::Regions, true, area};
}

// A frame with nothing to copy still counts as partial, adding no rectangles and no pixels.
void count_copy(const CopyPlan& plan, Size size, std::size_t rects, DirtyCopyStats& stats) {
  ++stats.frames;
  switch (plan.action) {
    case CopyAction::Whole:
      ++stats.full_fallbacks;
      // Counts the full frame, since plan.area may hold just the listed area that led to the whole
      // copy.
      stats.copied += static_cast<std::uint64_t>(size.width) * size.height;
      break;
    case CopyAction::Regions:
      ++stats.partial;
      stats.rects += rects;
      stats.copied += plan.area;
      break;
    case CopyAction::Nothing: ++stats.partial; break;
  }
}

bool copy_source_frame(Context& context, Duplication& duplication, const FrameInfo& info,
                       Texture& acquired, Texture& source_copy, bool copy_whole_frames,
                       bool texture_rebuilt, CopyBuffers& buffers, DirtyCopyStats& stats) {
  const TextureDesc desc = acquired.desc();
  const Size size{static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
  const CopyPlan plan =
      plan_copy(duplication, info, size, copy_whole_frames, texture_rebuilt, buffers);
  if (plan.action == CopyAction::Whole) {
    context.copy_resource(source_copy, acquired);
  } else if (plan.action == CopyAction::Regions) {
    // Each region lands at the coordinates it came from, and the pixels around it remain from
    // earlier frames. The box spans depth 0 to 1, the single slice of a 2D texture.
    for (const Region& r : buffers.regions)
      context.copy_subresource_region(
          source_copy, static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
          acquired,
          Box{static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top), 0,
              static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom), 1});
  }
  count_copy(plan, size, buffers.regions.size(), stats);
  // True also for a whole copy chosen because of a large area: the region list then still
  // describes this frame.
  return plan.has_regions;
}

void log_dirty_copy_stats(DirtyCopyStats& stats, bool copy_whole_frames, bool dirty_mode,
                          std::uint32_t width, std::uint32_t height, core::TimePoint now) {
  if (copy_whole_frames || !dirty_mode) return;
  // Checked only when called, so a window may run longer than ten seconds.
  if (now - stats.window_start < std::chrono::seconds(10)) return;
  const std::uint64_t product =
      saturating_multiply(saturating_multiply(stats.frames, width), height);
  // The share of all pixels that was copied: 100 frames of 1920x1080 with 20,736,000 pixels copied
  // give 10.00. A window without frames gives zero instead of a division by zero.
  const double percent =
      product == 0 ? 0.0 : static_cast<double>(stats.copied) * 100.0 / static_cast<double>(product);
  char copied[64];
  std::snprintf(copied, sizeof copied, "%.2f", percent);
  gpu_sampling::log_renderer(
      gpu_sampling::LogLevel::Info, "dirty-copy-stats",
      "frames=" + std::to_string(stats.frames) + " partial=" + std::to_string(stats.partial) +
          " full_fallbacks=" + std::to_string(stats.full_fallbacks) +
          " rects=" + std::to_string(stats.rects) + " copied=" + copied + "%");
  // Clears all counters and starts the next window at this moment.
  stats = DirtyCopyStats{.window_start = now};
}

}  // namespace vorn::gpu_renderer
