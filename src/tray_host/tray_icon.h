#pragma once

// The notification-area icon host: its records, the registration cycle, the tooltip, the host
// window's messages and its menu. Implemented by tray_icon.cpp (the rules on a running host)
// and tray_start.cpp (start and teardown); the calls go through TrayShell.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tray_host/tray_shell.h"
#include "tray_host/tray_status.h"

namespace vorn::tray_host {

enum class TrayAction : std::uint8_t { Toggle = 0, Open = 1, Quit = 2 };

inline constexpr std::uint32_t kWmNull = 0x0000;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmApp = 0x8000;
// To the host: the icon callback, a status change, the meter's left and right clicks.
inline constexpr std::uint32_t kTrayIconCallback = kWmApp + 1;
inline constexpr std::uint32_t kTrayStatusChanged = kWmApp + 2;
inline constexpr std::uint32_t kTrayMeterToggle = kWmApp + 3;
inline constexpr std::uint32_t kTrayMeterMenu = kWmApp + 4;
// To the meter's control window: redraw, lay out again, stop.
inline constexpr std::uint32_t kMeterRedraw = kWmApp + 1;
inline constexpr std::uint32_t kMeterRelayout = kWmApp + 2;
inline constexpr std::uint32_t kMeterStop = kWmApp + 3;

inline constexpr std::uint32_t kTrayIconId = 1;
inline constexpr std::uintptr_t kTrayTimerId = 1;
inline constexpr std::uint32_t kHealthCheckMs = 5000;
inline constexpr std::uint32_t kMenuOpen = 1;
inline constexpr std::uint32_t kMenuExit = 2;
inline constexpr std::string_view kTaskbarCreatedMessageName = "TaskbarCreated";

// What the host, the taskbar meter and the flyout share. The fields belong to `mutex`.
struct MeterLink {
  std::mutex mutex;
  std::uint64_t meter_word = 0;
  NativeHandle host_window = 0;
  NativeHandle control_window = 0;  // the meter's message-only window, once it exists
  std::optional<ScreenRect> meter_rect;
  bool stopped = false;  // never cleared once set
};

using TrayActionSink = std::function<void(TrayAction)>;

// The host's own record, attached to the host window and owned by the start's handle.
struct TrayHost {
  std::shared_ptr<MeterLink> link;
  std::shared_ptr<TrayStatus> status;
  TrayActionSink action_sink;
  NativeHandle window = 0;
  NativeHandle icon = 0;
  NativeHandle menu = 0;
  std::uint64_t retry_count = 0;
  std::string_view reason = "startup";
  bool registered = false;
  bool recovery_warned = false;
};

// The icon's identity in the notification area: the host window and id 1.
NotifyIcon tray_icon_identity(NativeHandle window);
// "VORN · <status> · <detail>" in UTF-16, cut after 127 code units.
std::u16string tray_tooltip(std::string_view status_text, std::uint64_t meter_word);
// The word's rate and its four flag bytes, the parts of it that can differ.
bool same_meter_state(std::uint64_t a, std::uint64_t b);

// Status posts, from any thread: store a change under the record's mutex, then post
// kTrayStatusChanged to the host window, if there is one.
void post_tray_status(TrayStatus& status, std::string_view text);
void post_tray_status(TrayStatus& status, std::uint64_t meter_word);

bool register_tray_icon(TrayHost& host, TrayShell& shell, std::uint64_t attempt);
void schedule_tray_retry(TrayHost& host, TrayShell& shell);
void tray_timer_tick(TrayHost& host, TrayShell& shell);
void restart_tray_registration(TrayHost& host, TrayShell& shell, std::string_view reason);
void refresh_tray(TrayHost& host, TrayShell& shell, std::string_view reason);
void show_tray_menu(TrayHost& host, TrayShell& shell, ScreenPoint point);
// Tells the meter to stop: no host, no rectangle, stopped, and kMeterStop to its window.
void stop_meter(MeterLink& link, TrayShell& shell);

// The host window procedure's rules for a window with `host` attached (null once detached): the
// result of a handled message, or none for the default procedure.
std::optional<std::intptr_t> tray_host_message(TrayHost* host, TrayShell& shell,
                                               std::uint32_t message, std::uintptr_t wparam,
                                               std::intptr_t lparam);

// The current MeterLink's meter rectangle, if the link lives and has one.
std::optional<ScreenRect> tray_registry_meter_rect();
void tray_registry_replace(const std::shared_ptr<MeterLink>& link);

// The tray host window of this process, 0 when there is none; cleared only by the window it
// names.
NativeHandle tray_host_window();
void set_tray_host_window(NativeHandle window);
void clear_tray_host_window(NativeHandle window);
// The id of "TaskbarCreated", registered on first use and kept for the process's life.
std::expected<std::uint32_t, platform::SystemError> taskbar_created_message(TrayShell& shell);

// The started host; dropping it runs destroy_tray.
class TrayHostHandle {
 public:
  TrayHostHandle(std::unique_ptr<TrayHost> host, TrayShell& shell)
      : host_(std::move(host)), shell_(&shell) {}
  TrayHostHandle(TrayHostHandle&&) noexcept = default;
  TrayHostHandle& operator=(TrayHostHandle&&) = delete;
  ~TrayHostHandle();
  const std::shared_ptr<TrayStatus>& status() const { return host_->status; }
  const std::shared_ptr<MeterLink>& link() const { return host_->link; }
  NativeHandle window() const { return host_->window; }

 private:
  std::unique_ptr<TrayHost> host_;
  TrayShell* shell_;
};

// Starts the host on the calling (UI) thread: its window, icon, menu and records, the meter
// thread (started by `start_meter`, which returns its failure text) and the first
// registration.
using MeterStarter = std::function<std::expected<void, std::string>(std::shared_ptr<MeterLink>)>;
std::expected<TrayHostHandle, std::string> start_tray(TrayShell& shell, TrayActionSink sink,
                                                      const MeterStarter& start_meter);
void destroy_tray(TrayHost& host, TrayShell& shell);

}  // namespace vorn::tray_host
