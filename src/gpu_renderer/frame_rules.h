#pragma once

// The frame loop's decisions that need no graphics object: the frame interval, the acquire wait,
// the static-refresh cadence, the frame rate, the path a frame takes and the copy mode.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "gpu_renderer/graphics_api.h"

namespace vorn::gpu_renderer {

// 1000 / max(refresh_millihz, 1) seconds: 60000 gives 16.667 ms, 0 gives 1000 s.
core::Duration frame_interval(std::uint32_t refresh_millihz);

inline constexpr std::uint32_t kMaxAcquireWaitMs = 50;

// 50 ms; under static refresh, once a frame was presented, the time left to the next interval
// rounded up to whole milliseconds (0 when already due), at most 50 ms.
std::uint32_t acquire_wait_ms(bool static_refresh, std::optional<core::TimePoint> last_present,
                              core::Duration interval, core::TimePoint now);

// Whether static refresh repeats the cached frame now.
bool static_refresh_due(bool static_refresh, std::optional<core::TimePoint> last_present,
                        bool stop_requested, core::Duration interval, core::TimePoint now);

// The last present moved forward by whole intervals while the next one is not after `now`, so
// that repeated frames stay on the grid of the last real present.
core::TimePoint advance_on_grid(core::TimePoint last_present, core::Duration interval,
                                core::TimePoint now);

// Frames per second over a window that began at `first`: nothing until one whole second has
// passed, then round(count / seconds) within 0..UINT32_MAX.
std::optional<std::uint32_t> frame_rate(std::uint32_t count, core::TimePoint first,
                                        core::TimePoint now);

enum class FramePath { IdentityCopy, DirectView, SourceCopy };

// The first path that applies to an acquired desktop texture. DirectView still falls back to
// SourceCopy when its view cannot be made.
FramePath choose_frame_path(bool high_performance, bool copy_whole_frames,
                            const TextureDesc& texture, Size target);

// VORN_RENDER_COPY_MODE: true for "dirty" (any case, surrounding white space ignored); unset,
// "full", anything else or a value that is not UTF-8 give false.
bool dirty_copy_mode(const std::optional<std::string>& value);

}  // namespace vorn::gpu_renderer
