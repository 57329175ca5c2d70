#pragma once

// The taskbar guard of one mirror window: whenever a z-order change leaves a visible taskbar
// above the mirror window and overlapping it, the window goes back on top. It runs on the
// window's owner thread, whose message retrieval delivers its out-of-context hook.

#include <cstdint>
#include <expected>
#include <string>

#include "display/display.h"
#include "renderer/window_api.h"

namespace vorn::renderer {

using renderer_host::WindowHandle;

class TaskbarGuard {
 public:
  // TaskbarGuard::new: hooks EVENT_OBJECT_REORDER of every process and thread, and makes
  // `window` this thread's guarded window with both counters at 0. Fails with
  // "SetWinEventHook(EVENT_OBJECT_REORDER) failed: <system text>", changing nothing.
  static std::expected<TaskbarGuard, std::string> create(WindowHandle window);

  TaskbarGuard(TaskbarGuard&& other) noexcept : hook_(other.hook_) { other.hook_ = 0; }
  TaskbarGuard& operator=(TaskbarGuard&&) = delete;
  TaskbarGuard(const TaskbarGuard&) = delete;
  ~TaskbarGuard() { drop(); }

  // Unhooks, then takes this thread's state and logs its counts ("taskbar-guard-stop").
  void drop();

 private:
  explicit TaskbarGuard(api::Hook hook) : hook_(hook) {}
  api::Hook hook_;
};

// One check of the top-level windows for a taskbar that covers the mirror window.
struct TaskbarSearch {
  bool found = false;
  WindowHandle taskbar = 0;
  WindowHandle mirror = 0;
  display::Rect mirror_rect;
};

// The hook procedure: counts the notification and corrects the z-order when needed.
void taskbar_reorder_hook(api::Hook hook, std::uint32_t event, WindowHandle window,
                          std::int32_t object_id, std::int32_t child_id, std::uint32_t event_thread,
                          std::uint32_t event_time_ms);

// The EnumWindows callback over the windows front to back: false stops the search, at the
// mirror window itself or at the first covering taskbar.
bool find_covering_taskbar(WindowHandle window, TaskbarSearch& search);

}  // namespace vorn::renderer
