/*
 * Implements the cursor calls over user32 and kernel32, converting the rectangle and point types
 * and turning a failed call into the thread's last Win32 error.
 */
#include <windows.h>

#include "input/cursor_api.h"

namespace vorn::input {
namespace {

using platform::SystemError;

class WinCursorApi final : public CursorApi {
 public:
  std::expected<Rect, SystemError> get_clip_cursor() override {
    RECT clip{};
    // The error is read straight after the failed call, since a later Windows call could overwrite
    // it.
    if (!::GetClipCursor(&clip)) return std::unexpected(SystemError::last_win32());
    return Rect{clip.left, clip.top, clip.right, clip.bottom};
  }
  std::expected<void, SystemError> clip_cursor(std::optional<Rect> clip) override {
    RECT rect{};
    if (clip) rect = {clip->left, clip->top, clip->right, clip->bottom};
    // A null pointer is what frees the cursor; the zeroed rect would instead be taken as an empty
    // rectangle, so it is passed only when filled.
    if (!::ClipCursor(clip ? &rect : nullptr)) return std::unexpected(SystemError::last_win32());
    return {};
  }
  std::expected<Point, SystemError> get_cursor_pos() override {
    POINT point{};
    if (!::GetCursorPos(&point)) return std::unexpected(SystemError::last_win32());
    return Point{point.x, point.y};
  }
  std::expected<void, SystemError> set_cursor_pos(Point point) override {
    if (!::SetCursorPos(point.x, point.y)) return std::unexpected(SystemError::last_win32());
    return {};
  }
  int get_system_metrics(int index) override { return ::GetSystemMetrics(index); }
  std::uint64_t get_tick_count64() override { return ::GetTickCount64(); }
};

}  // namespace

CursorApi& system_cursor_api() {
  static WinCursorApi api;
  return api;
}

}  // namespace vorn::input
