/*
 * Implements the cursor calls over the simulated machine by converting between this module's Rect
 * and Point and the simulator's types and passing errors on, while the tick count comes from the
 * host's clock.
 */
#include <time.h>

#include "input/cursor_api.h"
#include "sim/cursor.h"
#include "sim/monitors.h"

namespace vorn::input {
namespace {

using platform::SystemError;

class SimCursorApi final : public CursorApi {
 public:
  std::expected<Rect, SystemError> get_clip_cursor() override {
    auto clip = sim::get_clip_cursor();
    if (!clip) return std::unexpected(clip.error());
    return Rect{clip->left, clip->top, clip->right, clip->bottom};
  }
  std::expected<void, SystemError> clip_cursor(std::optional<Rect> clip) override {
    std::optional<sim::Rect> rect;
    // With no clip given, rect stays empty, and that is how a request to free the cursor reaches
    // the simulator.
    if (clip) rect = sim::Rect{clip->left, clip->top, clip->right, clip->bottom};
    return sim::clip_cursor(rect);
  }
  std::expected<Point, SystemError> get_cursor_pos() override {
    auto point = sim::get_cursor_pos();
    if (!point) return std::unexpected(point.error());
    return Point{point->x, point->y};
  }
  std::expected<void, SystemError> set_cursor_pos(Point point) override {
    return sim::set_cursor_pos(point.x, point.y);
  }
  int get_system_metrics(int index) override { return sim::get_system_metrics(index); }
  // GetTickCount64 counts milliseconds since boot, as CLOCK_BOOTTIME does.
  std::uint64_t get_tick_count64() override {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // The fraction of a millisecond is dropped: 2 s and 345678901 ns give 2345.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  }
};

}  // namespace

CursorApi& system_cursor_api() {
  static SimCursorApi api;
  return api;
}

}  // namespace vorn::input
