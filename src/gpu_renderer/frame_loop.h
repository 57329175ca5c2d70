#pragma once

// The frame loop of one mirror renderer and its parts: the copy plan, the presents, the
// frame-release guard and the dirty-copy statistics. Implemented by frame_loop.cpp and
// frame_copy.cpp.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "gpu_renderer/capture_device.h"
#include "gpu_renderer/first_frame_trace.h"
#include "gpu_renderer/graphics_api.h"
#include "renderer_host/renderer_messages.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::gpu_renderer {

struct DirtyCopyStats {
  std::uint64_t frames = 0;
  std::uint64_t full_fallbacks = 0;
  std::uint64_t partial = 0;
  std::uint64_t rects = 0;
  std::uint64_t copied = 0;  // pixels
  core::TimePoint window_start;
};

// Writes the "dirty-copy-stats" record and starts a new window, once ten whole seconds have
// passed, while partial copies are allowed and the copy mode asks for it.
void log_dirty_copy_stats(DirtyCopyStats& stats, bool copy_whole_frames, bool dirty_mode,
                          std::uint32_t width, std::uint32_t height, core::TimePoint now);

// Move and dirty rectangle buffers and the region list; they keep their capacity across frames.
struct CopyBuffers {
  std::vector<MoveRect> moves;
  std::vector<Region> dirty;
  RegionList regions;
};

enum class CopyAction {
  Whole,    // CopyResource of the whole texture
  Regions,  // CopySubresourceRegion per listed region
  Nothing,  // the frame changed nothing that needs copying
};

struct CopyPlan {
  CopyAction action = CopyAction::Whole;
  bool has_regions = false;  // the region list describes what changed
  std::uint64_t area = 0;    // of the listed regions, overlaps counted twice
};

inline constexpr std::uint32_t kMaxMetadataBytes = 1 << 20;
inline constexpr std::size_t kMaxCopyRegions = 128;

// Decides how a new desktop image reaches the source copy, reading the frame's move and dirty
// rectangles into `buffers` when a partial copy may apply.
CopyPlan plan_copy(Duplication& duplication, const FrameInfo& info, Size size,
                   bool copy_whole_frames, bool texture_rebuilt, CopyBuffers& buffers);

// Counts a carried-out plan.
void count_copy(const CopyPlan& plan, Size size, std::size_t rects, DirtyCopyStats& stats);

// Brings the acquired image into the source copy; returns whether the region list holds the
// frame's changes.
bool copy_source_frame(Context& context, Duplication& duplication, const FrameInfo& info,
                       Texture& acquired, Texture& source_copy, bool copy_whole_frames,
                       bool texture_rebuilt, CopyBuffers& buffers, DirtyCopyStats& stats);

// Holds a frame of the duplication until released or dropped; a failed release on drop is
// logged and ignored.
class FrameReleaseGuard {
 public:
  explicit FrameReleaseGuard(Duplication& duplication) : duplication_(duplication) {}
  FrameReleaseGuard(const FrameReleaseGuard&) = delete;
  FrameReleaseGuard& operator=(const FrameReleaseGuard&) = delete;
  ~FrameReleaseGuard();

  void arm() { armed_ = true; }
  bool armed() const { return armed_; }
  // ReleaseFrame now; disarms either way.
  std::expected<void, RendererError> release();

 private:
  Duplication& duplication_;
  bool armed_ = false;
};

std::expected<void, RendererError> present_frame(FirstFrameTrace& trace, DrawState& state,
                                                 std::uint32_t sync_interval);
std::expected<void, RendererError> present_cached_frame(FirstFrameTrace& trace, DrawState& state,
                                                        std::uint32_t sync_interval);

using EventSink = std::function<void(renderer_host::RendererNotice)>;

struct FrameLoopInputs {
  DrawState& state;
  Duplication& duplication;
  const std::atomic<bool>& stop;
  bool copy_whole_frames = false;
  bool dirty_mode = false;
  renderer_host::FirstFrameState& first_frame;
  const EventSink& event_sink;
  FirstFrameTrace& trace;
};

// Acquire, copy, resample, present until the stop flag is seen or an error ends it. Every exit
// releases the held frame and the loop's textures, then drop_capture_resources.
std::expected<void, RendererError> render_frame(FrameLoopInputs inputs);

}  // namespace vorn::gpu_renderer
