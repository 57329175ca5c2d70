#pragma once

// The flyout's system rules: where the window goes (the anchor's sources, then
// flyout_position), whether a press outside it hides it, and the low-level mouse hook on a
// thread of its own. The window itself is the UI's (ui/flyout.h): here it is only its native
// handle and size. flyout.cpp; the calls go through flyout_api.h.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/system_error.h"
#include "tray_host/tray_shell.h"
#include "win32_flyout/flyout_placement.h"

namespace vorn::win32_flyout {

using tray_host::NativeHandle;

// The anchor, first that can be had: the taskbar meter's rectangle, the notification icon's,
// the cursor as a one-pixel rectangle. None when even the cursor cannot be read.
std::optional<ScreenRect> flyout_anchor();

// Where a window of `size` goes: beside the anchor on its monitor. None (the window stays where
// it is) without an anchor or a monitor.
std::optional<ScreenPoint> flyout_target(WindowSize size);

// What a press at a point meets, as classify_clicked_window gathers it; a fact is none when
// its call failed or was not needed.
struct ClickFacts {
  std::optional<ScreenRect> window_rect;  // none also when the window has no native handle
  std::optional<ScreenRect> icon_rect;
  std::optional<ScreenRect> meter_rect;
  NativeHandle window = 0;
  NativeHandle target = 0;  // the root window under the point
  NativeHandle desktop = 0;
  NativeHandle shell = 0;
  std::optional<std::string> target_class;
  bool target_zoomed = false;
  std::optional<ScreenRect> target_frame;
  std::optional<ScreenRect> monitor;  // the monitor nearest to the point
};

// True when a press at `point` with these facts hides the flyout: on the desktop, a taskbar,
// or a maximised window or one whose frame covers its monitor; never on the flyout, the icon or
// the meter.
bool press_dismisses_flyout(const ClickFacts& facts, ScreenPoint point);

// The facts of a press at `point` for the flyout's native `window` (0: it has none), then
// press_dismisses_flyout.
ClickFacts gather_click_facts(NativeHandle window, ScreenPoint point);
bool classify_clicked_window(NativeHandle window, ScreenPoint point);

// What the hook does with a button press: it runs on the hook's thread and must return at once
// (Windows removes a low-level hook that keeps it waiting).
using PressCallback = std::function<void(ScreenPoint)>;

// The hook procedure's rule: a button press (code >= 0, a WM_*BUTTONDOWN) goes to the hook
// thread's callback, if it has one.
void flyout_mouse_hook(int code, std::uint32_t message, ScreenPoint point);

// The low-level mouse hook on its own thread "vorn-flyout-hook", which runs a message loop for
// it. Dropping the hook posts WM_QUIT to that thread, which unhooks and ends, and joins it.
class FlyoutHook {
 public:
  FlyoutHook(FlyoutHook&& other) noexcept;
  FlyoutHook& operator=(FlyoutHook&&) = delete;
  ~FlyoutHook();

  std::uint32_t thread_id() const { return thread_id_; }

 private:
  friend std::expected<FlyoutHook, platform::SystemError> install_flyout_hook(PressCallback);
  FlyoutHook(std::thread thread, std::uint32_t thread_id)
      : thread_(std::move(thread)), thread_id_(thread_id) {}
  std::thread thread_;
  std::uint32_t thread_id_ = 0;
};

// Starts the hook thread and waits until SetWindowsHookExW answered: its error, or the hook.
// A thread that cannot be started is ERROR_NOT_ENOUGH_MEMORY.
std::expected<FlyoutHook, platform::SystemError> install_flyout_hook(PressCallback on_press);

}  // namespace vorn::win32_flyout
