#pragma once

// Desktop duplication of a simulated monitor, as DXGI's output duplication behaves: a new frame
// at a refresh of the monitor when its desktop changed since the last one, with the move and
// dirty rectangles of the change; a still desktop gives none until the time-out. Calls answer
// with DXGI's HRESULTs.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "sim/desktop_image.h"
#include "sim/machine.h"

namespace vorn::sim {

namespace dxgi {
constexpr std::uint32_t kErrorInvalidCall = 0x887A0001, kErrorNotFound = 0x887A0002,
                        kErrorMoreData = 0x887A0003, kErrorAccessLost = 0x887A0026,
                        kErrorWaitTimeout = 0x887A0027, kEAccessDenied = 0x80070005;
constexpr std::uint32_t kFormatB8G8R8A8Unorm = 87;
}  // namespace dxgi

// DXGI_OUTDUPL_MOVE_RECT, in the monitor's pixels.
struct MovedArea {
  std::int32_t source_x = 0;
  std::int32_t source_y = 0;
  Rect destination;
  friend bool operator==(const MovedArea&, const MovedArea&) = default;
};

struct DuplicatedFrame {
  std::int64_t last_present_time = 0;  // 0: the pointer alone changed
  std::int64_t last_mouse_update_time = 0;
  std::uint32_t accumulated_frames = 0;
  std::vector<MovedArea> moves;
  std::vector<Rect> dirty;
  std::uint32_t metadata_bytes() const {
    return static_cast<std::uint32_t>(moves.size() * 24 + dirty.size() * 16);
  }
};

// What the duplication was made for: the monitor's desktop size (rotated) and mode, and the
// knobs desktop.<monitor>.format (default 87) and desktop.<monitor>.shader_readable (default
// readable) as they were then.
struct DuplicatedMonitor {
  std::string name;
  Rect desktop;
  Mode mode;
  std::uint8_t rotation = 0;
  std::uint32_t format = dxgi::kFormatB8G8R8A8Unorm;
  bool shader_readable = true;
};

// The refreshes of a mode, counted on a clock from its epoch.
std::uint64_t refresh_count(const Mode& mode, core::TimePoint time);
core::TimePoint refresh_start(const Mode& mode, std::uint64_t refresh);

// The knobs of a monitor's desktop: desktop.<monitor>.animate_percent, .pointer_frames, .format
// and .shader_readable.
std::string desktop_knob(std::string_view monitor, std::string_view field);

// The visible windows over `desktop` (desktop coordinates), back to front, in its pixels; the
// desktop window and the shell's background windows are the background itself.
std::vector<DesktopWindow> windows_on(const Rect& desktop);

// The monitor's desktop as it is now, on `clock`'s refresh grid.
std::expected<Image, std::string> current_desktop(std::string_view monitor, core::Clock& clock);

// Frames made beforehand, so that what consumes a duplication can be measured without the
// simulated desktop's drawing (benchmarks; nothing else sets them). While a monitor has them,
// every acquire of a duplication made afterwards hands the next image in turn at once, with
// `dirty` as its dirty rectangles (empty: the whole image), and never waits for a refresh.
// The images have the monitor's desktop size.
struct PreparedFrames {
  std::vector<Image> images;
  std::vector<Rect> dirty;
};

// Sets the monitor's prepared frames; null takes them away.
void prepare_frames(std::string_view monitor, std::shared_ptr<const PreparedFrames> frames);

class DesktopDuplication {
 public:
  // IDXGIOutput1::DuplicateOutput of the monitor: E_ACCESSDENIED while the input desktop is
  // not "Default", DXGI_ERROR_NOT_FOUND for a monitor not on the desktop.
  static std::expected<std::unique_ptr<DesktopDuplication>, std::uint32_t> create(
      std::string_view monitor, core::Clock& clock);
  ~DesktopDuplication();

  const DuplicatedMonitor& monitor() const { return monitor_; }

  // AcquireNextFrame. DXGI_ERROR_INVALID_CALL while a frame is held; DXGI_ERROR_ACCESS_LOST
  // once the monitor changed its mode or place, left the desktop, or the session switched its
  // desktop, locked or suspended since the duplication was made.
  std::uint32_t acquire_next_frame(std::uint32_t timeout_ms, DuplicatedFrame& frame);
  std::uint32_t release_frame();
  bool holds_frame() const { return held_; }
  // The desktop image of the held frame; it changes only at the next acquire.
  const Image& image() const { return *shown_; }

 private:
  DesktopDuplication(DuplicatedMonitor monitor, std::uint64_t session_changes, core::Clock& clock);
  // Whether the access is lost (an unreadable machine counts, until it reads again). Reads
  // the machine only when its file changed since the last look.
  bool lost();
  // The frame for the content now, when it differs from the one drawn.
  bool take_change(const DesktopContent& now, DuplicatedFrame& frame);

  DuplicatedMonitor monitor_;
  std::uint64_t session_changes_;
  core::Clock& clock_;
  const Image& background_;
  // Drawn only for a desktop that is not the background alone, which the frame then shows
  // itself: a still, empty desktop costs no image of its own.
  Image image_;
  bool image_drawn_ = false;  // image_ shows drawn_
  const Image* shown_ = &background_;
  std::shared_ptr<const PreparedFrames> prepared_;
  std::size_t next_prepared_ = 0;
  DesktopContent drawn_;
  std::uint64_t drawn_refresh_ = 0;
  bool drawn_once_ = false;
  bool held_ = false;
  bool pointer_frame_due_ = false;
  bool lost_ = false;
  // The knobs as the last look at the machine found them.
  std::int32_t animate_percent_ = 0;
  bool pointer_frames_ = false;
};

}  // namespace vorn::sim
