#pragma once

#include <optional>
#include <vector>

#include "input/cursor_api.h"

namespace vorn::input::testing_fakes {

// The cursor calls over plain fields: a 7360x1800 virtual screen, the clip in force, the
// ClipCursor calls made (nullopt: the cursor freed) and a failure for the next calls.
class FakeCursorApi final : public CursorApi {
 public:
  Rect virtual_screen{0, 0, 7360, 1800};
  Rect clip = virtual_screen;
  Point position;
  std::vector<std::optional<Rect>> clip_calls;
  std::optional<std::uint32_t> fail_clip;  // ClipCursor fails with this Win32 code
  std::optional<std::uint32_t> fail_get_clip;
  std::optional<std::uint32_t> fail_set_pos;
  std::uint64_t tick = 5000;

  std::expected<Rect, platform::SystemError> get_clip_cursor() override {
    if (fail_get_clip) return std::unexpected(platform::SystemError::win32(*fail_get_clip));
    return clip;
  }
  std::expected<void, platform::SystemError> clip_cursor(std::optional<Rect> rect) override {
    clip_calls.push_back(rect);
    if (fail_clip) return std::unexpected(platform::SystemError::win32(*fail_clip));
    clip = rect.value_or(virtual_screen);
    return {};
  }
  std::expected<Point, platform::SystemError> get_cursor_pos() override { return position; }
  std::expected<void, platform::SystemError> set_cursor_pos(Point point) override {
    if (fail_set_pos) return std::unexpected(platform::SystemError::win32(*fail_set_pos));
    position = point;
    return {};
  }
  int get_system_metrics(int index) override {
    switch (index) {
      case kSmXVirtualScreen: return virtual_screen.left;
      case kSmYVirtualScreen: return virtual_screen.top;
      case kSmCxVirtualScreen: return virtual_screen.right - virtual_screen.left;
      case kSmCyVirtualScreen: return virtual_screen.bottom - virtual_screen.top;
      default: return 0;
    }
  }
  std::uint64_t get_tick_count64() override { return tick; }
};

}  // namespace vorn::input::testing_fakes
