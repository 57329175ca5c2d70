/*
 * Works out the frame loop's timing and choices from arguments alone, keeping nothing between
 * calls. acquire_wait_ms, static_refresh_due and advance_on_grid share one deadline, the last
 * present plus the interval: the wait is cut to it, the refresh tests it, and the advance moves it
 * past `now`.
 */
#include "gpu_renderer/frame_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/ascii.h"
#include "core/utf.h"

namespace vorn::gpu_renderer {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

core::Duration frame_interval(std::uint32_t refresh_millihz) {
  // At least 1, so the division cannot be by zero. 59940 gives 16,683,350 ns.
  const std::int64_t millihz = std::max<std::uint32_t>(refresh_millihz, 1);
  return duration_cast<core::Duration>(nanoseconds(1'000'000'000'000LL / millihz));
}

std::uint32_t acquire_wait_ms(bool static_refresh, std::optional<core::TimePoint> last_present,
                              core::Duration interval, core::TimePoint now) {
  if (!static_refresh || !last_present) return kMaxAcquireWaitMs;
  const core::Duration left = *last_present + interval - now;
  if (left <= core::Duration::zero()) return 0;
  // Rounded up, so 3.2 ms left waits 4; rounding down would wake the loop before the refresh is
  // due.
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, kMaxAcquireWaitMs));
}

bool static_refresh_due(bool static_refresh, std::optional<core::TimePoint> last_present,
                        bool stop_requested, core::Duration interval, core::TimePoint now) {
  return static_refresh && last_present && !stop_requested && now >= *last_present + interval;
}

core::TimePoint advance_on_grid(core::TimePoint last_present, core::Duration interval,
                                core::TimePoint now) {
  // Also keeps a zero interval out of the division below.
  if (interval <= core::Duration::zero() || last_present + interval > now) return last_present;
  return last_present + interval * ((now - last_present) / interval);
}

std::optional<std::uint32_t> frame_rate(std::uint32_t count, core::TimePoint first,
                                        core::TimePoint now) {
  if (now - first < std::chrono::seconds(1)) return std::nullopt;
  const double seconds = std::chrono::duration<double>(now - first).count();
  const double fps = std::round(static_cast<double>(count) / seconds);
  // Clamped first, because converting a double outside the target's range is undefined.
  return static_cast<std::uint32_t>(
      std::clamp(fps, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

FramePath choose_frame_path(bool high_performance, bool copy_whole_frames,
                            const TextureDesc& texture, Size target) {
  if (!high_performance) return FramePath::SourceCopy;
  // CopyResource cannot scale or convert, so size, format, mip levels and samples must all match.
  // The 64-bit casts keep large unsigned sizes from turning negative.
  if (static_cast<std::int64_t>(texture.width) == target.width &&
      static_cast<std::int64_t>(texture.height) == target.height && texture.mip_levels == 1 &&
      texture.array_size == 1 && texture.format == kFormatB8G8R8A8Unorm &&
      texture.sample_count == 1 && texture.sample_quality == 0)
    return FramePath::IdentityCopy;
  // A shader view can only be made of a texture that has this bind flag.
  if (!copy_whole_frames && (texture.bind_flags & kBindShaderResource) != 0)
    return FramePath::DirectView;
  return FramePath::SourceCopy;
}

bool dirty_copy_mode(const std::optional<std::string>& value) {
  if (!value || !core::is_valid_utf8(*value)) return false;
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::string_view text = *value;
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return false;
  // For " Dirty\n" first is 1 and the last match 5, which gives five characters.
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  return core::ascii_lowercase(text) == "dirty";
}

}  // namespace vorn::gpu_renderer
