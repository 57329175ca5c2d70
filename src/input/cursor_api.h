#pragma once

// The cursor calls of user32 and the tick count of kernel32, one member per call:
// cursor_api_win.cpp over Windows, cursor_api_sim.cpp over the simulated machine.

#include <cstdint>
#include <expected>
#include <optional>

#include "input/rect_mapping.h"
#include "platform/system_error.h"

namespace vorn::input {

constexpr int kSmXVirtualScreen = 76, kSmYVirtualScreen = 77, kSmCxVirtualScreen = 78,
              kSmCyVirtualScreen = 79;

class CursorApi {
 public:
  virtual ~CursorApi() = default;
  virtual std::expected<Rect, platform::SystemError> get_clip_cursor() = 0;
  // None frees the cursor.
  virtual std::expected<void, platform::SystemError> clip_cursor(std::optional<Rect> clip) = 0;
  virtual std::expected<Point, platform::SystemError> get_cursor_pos() = 0;
  virtual std::expected<void, platform::SystemError> set_cursor_pos(Point point) = 0;
  virtual int get_system_metrics(int index) = 0;
  virtual std::uint64_t get_tick_count64() = 0;
};

CursorApi& system_cursor_api();

}  // namespace vorn::input
