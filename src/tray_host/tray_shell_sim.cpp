/*
 * Implements TrayShell on a simulated desktop. Windows, timers, messages and notifications are
 * forwarded to the sim functions, while icons, menus and window records live in one table guarded
 * by a mutex. A message to the host window reaches tray_host_wndproc, which looks up the record
 * stored by set_user_data and passes it to tray_host_message; whatever that leaves unhandled goes
 * to the default procedure. The table lock is released before any call that could come back into
 * this code.
 */
#include <map>
#include <mutex>
#include <vector>

#include "core/utf.h"
#include "sim/notification_area.h"
#include "sim/shell_windows.h"
#include "tray_host/launch_broker.h"
#include "tray_host/tray_icon.h"

namespace vorn::tray_host {
namespace {

using platform::SystemError;

// The window records, icons and menus of this process: the simulated shell keeps no user data
// with a window and has no icon or menu objects of its own.
struct Objects {
  std::mutex mutex;
  std::map<NativeHandle, void*> user_data;
  std::map<NativeHandle, std::vector<std::uint32_t>> icons;  // the pixels, as an HICON keeps them
  std::map<NativeHandle, std::vector<sim::MenuItem>> menus;
  // Starts at 1 because 0 means no handle. Icons and menus draw from the same counter, so an icon
  // numbered 1 is followed by a menu numbered 2 and no number names both.
  NativeHandle next = 1;
};

Objects& objects() {
  // Allocated once and never freed, so calls made while the process's static objects are being
  // destroyed still find the table.
  static Objects* const instance = new Objects;
  return *instance;
}

std::int64_t tray_host_wndproc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                               std::int64_t lparam) {
  TrayHost* host = nullptr;
  {
    // The lock covers just the lookup. Handling a message can open the menu, and track_popup_menu
    // takes this same non-recursive mutex, so holding it longer would deadlock.
    Objects& o = objects();
    const std::lock_guard lock(o.mutex);
    // A window with no entry, before its record is attached or after it is detached, leaves host
    // null, a case tray_host_message accepts.
    if (const auto it = o.user_data.find(window); it != o.user_data.end())
      host = static_cast<TrayHost*>(it->second);
  }
  if (auto handled = tray_host_message(host, system_tray_shell(), message, wparam, lparam))
    return *handled;
  return sim::def_window_proc(window, message, wparam, lparam);
}

sim::NotifyVerb verb_of(NotifyCommand command) {
  switch (command) {
    case NotifyCommand::Add: return sim::NotifyVerb::Add;
    case NotifyCommand::Modify: return sim::NotifyVerb::Modify;
    case NotifyCommand::Delete: return sim::NotifyVerb::Delete;
    case NotifyCommand::SetFocus: return sim::NotifyVerb::SetFocus;
    case NotifyCommand::SetVersion: return sim::NotifyVerb::SetVersion;
  }
  // Each enumerator has returned above; this covers a value outside the enum.
  return sim::NotifyVerb::Add;
}

class SimTrayShell final : public TrayShell {
 public:
  std::expected<void, SystemError> register_host_class() override {
    auto registered = sim::register_class(kTrayHostWindowClass, tray_host_wndproc);
    // An existing class counts as success, so the host can be started again in the same process.
    if (!registered && registered.error().code() != sim::win32::kErrorClassAlreadyExists)
      return std::unexpected(registered.error());
    return {};
  }

  std::expected<std::uint32_t, SystemError> register_window_message(
      std::string_view name) override {
    return sim::register_window_message(name);
  }

  std::expected<NativeHandle, SystemError> create_host_window() override {
    auto window =
        sim::create_window({.ex_style = sim::win32::kWsExNoActivate | sim::win32::kWsExToolWindow,
                            .class_name = std::string(kTrayHostWindowClass),
                            .title = "",
                            .style = sim::win32::kWsPopup});
    if (!window) return std::unexpected(window.error());
    return *window;
  }

  // The simulated machine has no message filter: every process may post to every window.
  std::expected<void, SystemError> allow_message(NativeHandle, std::uint32_t) override {
    return {};
  }

  std::expected<NativeHandle, std::string> create_icon(const IconPixels& pixels) override {
    // Checked before the copy below, where a negative size would turn into a huge unsigned count.
    if (pixels.argb == nullptr || pixels.width <= 0 || pixels.height <= 0)
      return std::unexpected("tray icon bitmap has no pixel storage");
    Objects& o = objects();
    const std::lock_guard lock(o.mutex);
    const NativeHandle icon = o.next++;
    // The pixels are copied, so the caller's buffer is not needed afterwards. Both sides are
    // widened before the multiplication; a 32 x 32 picture copies 1024 values.
    o.icons[icon].assign(pixels.argb, pixels.argb + static_cast<std::size_t>(pixels.width) *
                                                        static_cast<std::size_t>(pixels.height));
    return icon;
  }

  std::expected<NativeHandle, SystemError> create_menu() override {
    Objects& o = objects();
    const std::lock_guard lock(o.mutex);
    const NativeHandle menu = o.next++;
    // These ids come back from track_popup_menu and are compared in show_tray_menu. The separator
    // has id 0, the value that also means nothing was chosen.
    o.menus[menu] = {{kMenuOpen, "Open VORN"}, {0, ""}, {kMenuExit, "Exit"}};
    return menu;
  }

  void set_user_data(NativeHandle window, void* record) override {
    Objects& o = objects();
    const std::lock_guard lock(o.mutex);
    // Detaching removes the entry, so the table does not grow with windows that are gone.
    if (record == nullptr)
      o.user_data.erase(window);
    else
      o.user_data[window] = record;
  }

  void destroy_menu(NativeHandle menu) override {
    Objects& o = objects();
    const std::lock_guard lock(o.mutex);
    o.menus.erase(menu);
  }

  void destroy_window(NativeHandle window) override { (void)sim::destroy_window(window); }

  void destroy_icon(NativeHandle icon) override {
    Objects& o = objects();
    const std::lock_guard lock(o.mutex);
    o.icons.erase(icon);
  }

  bool notify_icon(NotifyCommand command, const NotifyIcon& icon) override {
    // The picture handle is not passed on; the simulated shell gets the identity, flags, callback,
    // tooltip and version, with the tooltip converted to UTF-8.
    return sim::shell_notify_icon(verb_of(command), {.window = icon.window,
                                                     .id = icon.id,
                                                     .flags = icon.flags,
                                                     .callback_message = icon.callback_message,
                                                     .tip = core::utf16_to_utf8(icon.tip),
                                                     .version = icon.version});
  }

  std::optional<ScreenRect> notify_icon_rect(NativeHandle window, std::uint32_t id) override {
    const auto rect = sim::shell_notify_icon_get_rect(window, id);
    if (!rect) return std::nullopt;
    return ScreenRect{rect->left, rect->top, rect->right, rect->bottom};
  }

  bool set_timer(NativeHandle window, std::uintptr_t id, std::uint32_t delay_ms) override {
    // TrayShell reports timers as plain success or failure, so the error detail is dropped here.
    return sim::set_timer(window, id, delay_ms).has_value();
  }

  bool kill_timer(NativeHandle window, std::uintptr_t id) override {
    return sim::kill_timer(window, id).has_value();
  }

  // The simulated desktop has no foreground window to hand over.
  void set_foreground_window(NativeHandle) override {}

  std::uint32_t track_popup_menu(NativeHandle menu, ScreenPoint point, NativeHandle) override {
    std::vector<sim::MenuItem> items;
    {
      Objects& o = objects();
      const std::lock_guard lock(o.mutex);
      const auto it = o.menus.find(menu);
      // An unknown or already destroyed menu behaves like one the user dismissed.
      if (it == o.menus.end()) return 0;
      // Copied so that the menu can be shown without the lock, even if it is destroyed in the
      // meantime.
      items = it->second;
    }
    return sim::track_popup_menu(items, point.x, point.y);
  }

  bool post_message(NativeHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) override {
    return sim::post_message(window, message, wparam, lparam).has_value();
  }
};

}  // namespace

// Built on the first call and shared by the whole process, including the window procedure. The
// object has no fields; its state is in the table above.
TrayShell& system_tray_shell() {
  static SimTrayShell shell;
  return shell;
}

}  // namespace vorn::tray_host
