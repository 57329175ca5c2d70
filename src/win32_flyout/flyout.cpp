/*
 * Places the tray flyout and watches mouse presses that should dismiss it. Placement takes an
 * anchor rectangle from the tray or the cursor and fits the window into the nearest monitor's
 * area. Dismissal is split into gathering facts from the system and a decision that uses nothing
 * but those facts. install_flyout_hook runs a mouse hook on a thread of its own, which passes
 * button presses to the callback until the returned FlyoutHook is destroyed.
 */
#include "win32_flyout/flyout.h"

#include <future>
#include <system_error>
#include <utility>

#include "platform/process_info.h"
#include "platform/thread_name.h"
#include "tray_host/tray_icon.h"
#include "win32_flyout/flyout_api.h"

namespace vorn::win32_flyout {
namespace {

constexpr std::uint32_t kErrorNotEnoughMemory = 8;

// Right and bottom edges are outside: with left 10 and right 20, x = 10 is in and x = 20 is not. A
// missing rectangle contains no point.
bool inside(const std::optional<ScreenRect>& rect, ScreenPoint point) {
  return rect && rect->left <= point.x && point.x < rect->right && rect->top <= point.y &&
         point.y < rect->bottom;
}

bool covers(const ScreenRect& frame, const ScreenRect& monitor) {
  return frame.left <= monitor.left && frame.top <= monitor.top && frame.right >= monitor.right &&
         frame.bottom >= monitor.bottom;
}

// The notification icon's rectangle, while this process's tray host window exists.
std::optional<ScreenRect> icon_rect() {
  const NativeHandle host = tray_host::tray_host_window();
  if (host == 0) return std::nullopt;
  return tray_host::system_tray_shell().notify_icon_rect(host, tray_host::kTrayIconId);
}

// The hook thread's callback; set and cleared on that thread only.
thread_local PressCallback* press_callback = nullptr;

// The hook takes a plain function that carries no state, which is why the callback is found
// through the thread-local pointer.
void forward_press(int code, std::uint32_t message, ScreenPoint point) {
  flyout_mouse_hook(code, message, point);
}

}  // namespace

// Tries the meter first, then the notification icon, then the cursor, so it is empty only when all
// three are unavailable.
std::optional<ScreenRect> flyout_anchor() {
  if (auto meter = tray_host::tray_registry_meter_rect()) return meter;
  if (auto icon = icon_rect()) return icon;
  const auto cursor = api::get_cursor_pos();
  if (!cursor) return std::nullopt;
  // One pixel wide and high, so that the rectangle is not empty.
  return ScreenRect{cursor->x, cursor->y, cursor->x + 1, cursor->y + 1};
}

std::optional<ScreenPoint> flyout_target(WindowSize size) {
  const auto anchor = flyout_anchor();
  if (!anchor) return std::nullopt;
  const ScreenPoint point = anchor_point(*anchor);
  const auto area = api::nearest_monitor_area(point);
  if (!area) return std::nullopt;
  return flyout_position(point, *area, size);
}

// A press on an ordinary window that neither is maximized nor fills its monitor returns false, as
// do missing facts.
bool press_dismisses_flyout(const ClickFacts& facts, ScreenPoint point) {
  if (facts.window == 0 || !facts.window_rect) return false;
  // Must come before the class checks, since the icon and meter can lie on a taskbar window that
  // would otherwise count as a dismissing target.
  if (inside(facts.window_rect, point) || inside(facts.icon_rect, point) ||
      inside(facts.meter_rect, point))
    return false;
  if (facts.target == 0 || facts.target == facts.window) return false;
  if (facts.target == facts.desktop || facts.target == facts.shell) return true;
  if (facts.target_class &&
      (*facts.target_class == "Shell_TrayWnd" || *facts.target_class == "Shell_SecondaryTrayWnd" ||
       *facts.target_class == "Progman" || *facts.target_class == "WorkerW"))
    return true;
  if (facts.target_zoomed) return true;
  // Catches full-screen windows that are not maximized. On a 1920 by 1080 monitor at the origin, a
  // frame ending at 1040 does not cover it.
  return facts.target_frame && facts.monitor && covers(*facts.target_frame, *facts.monitor);
}

// Each early return leaves the remaining facts at their defaults, and press_dismisses_flyout
// answers false for them, so the further system queries can be skipped.
ClickFacts gather_click_facts(NativeHandle window, ScreenPoint point) {
  ClickFacts facts;
  facts.window = window;
  if (window == 0) return facts;
  facts.window_rect = api::window_rect(window);
  if (!facts.window_rect) return facts;
  facts.icon_rect = icon_rect();
  facts.meter_rect = tray_host::tray_registry_meter_rect();
  facts.target = api::root_window_from_point(point);
  if (facts.target == 0 || facts.target == window) return facts;
  facts.desktop = api::desktop_window();
  facts.shell = api::shell_window();
  facts.target_class = api::class_name(facts.target);
  facts.target_zoomed = api::is_zoomed(facts.target);
  facts.target_frame = api::extended_frame_bounds(facts.target);
  if (const auto area = api::nearest_monitor_area(point)) facts.monitor = area->monitor;
  return facts;
}

bool classify_clicked_window(NativeHandle window, ScreenPoint point) {
  return press_dismisses_flyout(gather_click_facts(window, point), point);
}

void flyout_mouse_hook(int code, std::uint32_t message, ScreenPoint point) {
  // Windows asks hooks not to process negative codes. The pointer is null on every thread but the
  // one that installed the hook.
  if (code < 0 || press_callback == nullptr) return;
  if (message == api::kWmLButtonDown || message == api::kWmRButtonDown ||
      message == api::kWmMButtonDown || message == api::kWmXButtonDown)
    (*press_callback)(point);
}

// The moved-from object holds no joinable thread, so its destructor returns at once.
FlyoutHook::FlyoutHook(FlyoutHook&& other) noexcept
    : thread_(std::move(other.thread_)), thread_id_(std::exchange(other.thread_id_, 0)) {}

// The quit message ends the pump loop, and the join ensures that no callback runs afterwards. It
// must not run on the hook thread, which cannot join itself.
FlyoutHook::~FlyoutHook() {
  if (!thread_.joinable()) return;
  (void)api::post_quit_to_thread(thread_id_);
  thread_.join();
}

std::expected<FlyoutHook, platform::SystemError> install_flyout_hook(PressCallback on_press) {
  struct Started {
    std::uint32_t thread_id;
    std::expected<void, platform::SystemError> hooked;
  };
  std::promise<Started> started;
  std::future<Started> answer = started.get_future();
  std::thread thread;
  try {
    thread = std::thread([started = std::move(started), on_press = std::move(on_press)]() mutable {
      platform::set_current_thread_name("vorn-flyout-hook");
      // The queue has to exist before the thread id is handed out, or an early quit message would
      // have nowhere to go and the join would hang.
      api::create_message_queue();
      // Points at the closure's own copy, which lives as long as this thread function runs.
      press_callback = &on_press;
      auto hook = api::set_mouse_hook(forward_press);
      if (!hook) {
        press_callback = nullptr;
        started.set_value({platform::current_thread_id(), std::unexpected(hook.error())});
        return;
      }
      started.set_value({platform::current_thread_id(), {}});
      while (api::pump_message()) {
      }
      // Unhooking precedes clearing the pointer and the end of the closure that owns the callback.
      api::unhook_mouse_hook(*hook);
      press_callback = nullptr;
    });
  } catch (const std::system_error&) {
    return std::unexpected(platform::SystemError::win32(kErrorNotEnoughMemory));
  }
  // Blocks until the thread reports whether the hook is in place, so the caller learns of a
  // failure directly.
  Started result = answer.get();
  if (!result.hooked) {
    // The thread is already returning, but destroying a joinable std::thread would terminate the
    // process.
    thread.join();
    return std::unexpected(result.hooked.error());
  }
  return FlyoutHook(std::move(thread), result.thread_id);
}

}  // namespace vorn::win32_flyout
