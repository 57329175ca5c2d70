#pragma once

// The cursor of the simulated machine: its position and clip, shared by the processes of a
// root (cursor.cpp). Low-level hooks read them for every mouse event, so they live in a small
// shared map ($VORN_SIM_ROOT/cursor.state) and never in machine.json.

#include <cstdint>
#include <expected>
#include <optional>

#include "platform/system_error.h"
#include "sim/machine.h"

namespace vorn::sim {

struct CursorPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const CursorPoint&, const CursorPoint&) = default;
};

// GetCursorPos.
std::expected<CursorPoint, platform::SystemError> get_cursor_pos();
// SetCursorPos: the cursor lands at the point clamped into the clip and the virtual screen.
std::expected<void, platform::SystemError> set_cursor_pos(std::int32_t x, std::int32_t y);
// ClipCursor: a rectangle is cut to the virtual screen (an empty rectangle, or one outside it,
// clips to the point nearest to it), none frees the cursor; the cursor moves into the clip.
std::expected<void, platform::SystemError> clip_cursor(std::optional<Rect> clip);
// GetClipCursor: the clip in force, the whole virtual screen when the cursor is free.
std::expected<Rect, platform::SystemError> get_clip_cursor();

}  // namespace vorn::sim
