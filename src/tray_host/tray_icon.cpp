/*
 * Keeps the notification-area icon registered and acts on what the user and the shell do with it.
 * Status posts store a change under the record's mutex and post a message. tray_host_message
 * receives it, along with icon callbacks, timer ticks and taskbar recreation, and calls the
 * refresh, menu or registration code. One timer id serves both retries while the icon is missing
 * and health checks once it is there, and a failed update leads back into registration. The
 * status, link and registry mutexes are never held together, so they need no lock order.
 */
#include "tray_host/tray_icon.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/utf.h"
#include "diagnostics/logger.h"
#include "tray_host/launch_broker.h"

namespace vorn::tray_host {
namespace {

using diagnostics::Level;

// In the meter word, bits 0 to 31 hold the rate as a signed number, and each byte above holds one
// flag in its lowest bit. A rate of 60 that is available with the mapping running is
// 0x0000'0101'0000'003C.
constexpr std::uint64_t kRateAvailableBit = std::uint64_t{1} << 32;
constexpr std::uint64_t kMappingRunningBit = std::uint64_t{1} << 40;
constexpr std::uint64_t kErrorBit = std::uint64_t{1} << 48;
constexpr std::uint64_t kStreamOnlyBit = std::uint64_t{1} << 56;
// The rate and the low bit of each flag byte.
constexpr std::uint64_t kMeterStateMask =
    0xFFFF'FFFFull | kRateAvailableBit | kMappingRunningBit | kErrorBit | kStreamOnlyBit;

constexpr std::array<std::uint32_t, 6> kFastRetryMs{250, 500, 1000, 2000, 4000, 8000};
constexpr std::uint32_t kSlowRetryMs = 30000;
// The tip field of NOTIFYICONDATAW holds 128 UTF-16 units, one of them for the terminating null.
constexpr std::size_t kTooltipUnits = 127;

// Under version 4 of the icon protocol these events arrive in the low word of the callback's
// lparam.
constexpr std::uint16_t kNinSelect = 0x0400;
constexpr std::uint16_t kNinKeySelect = 0x0401;
constexpr std::uint16_t kWmContextMenu = 0x007B;

void log(Level level, std::string_view stage, const std::string& message) {
  diagnostics::log_event(level, "tray", stage, std::nullopt, message);
}

std::string cycle_text(const TrayHost& host, std::uint64_t attempt) {
  return "reason=" + std::string(host.reason) + " attempt=" + std::to_string(attempt);
}

std::string event_text(std::uint16_t event) {
  // Four hex digits and the null; a 16-bit value cannot need more.
  char hex[5];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(event));
  return std::string("event=0x") + hex;
}

NotifyIcon icon_identity(const TrayHost& host) { return tray_icon_identity(host.window); }

// Add and Modify send the same full set, so an update also renews the picture and the callback
// message.
NotifyIcon full_icon(const TrayHost& host, std::u16string tip) {
  NotifyIcon icon = icon_identity(host);
  icon.flags = kNifMessage | kNifIcon | kNifTip | kNifShowTip;
  icon.callback_message = kTrayIconCallback;
  icon.icon = host.icon;
  icon.tip = std::move(tip);
  return icon;
}

std::u16string locked_tooltip(TrayStatus& status) {
  const std::lock_guard lock(status.mutex);
  return tray_tooltip(status.status_text, status.meter_word);
}

// The window and shell are copied under the lock and the post is made after it is released. While
// no host window is set the change is just stored, and the next registration picks it up in its
// tooltip.
void post_to_host(TrayStatus& status, bool changed) {
  if (!changed) return;
  std::uintptr_t window = 0;
  TrayShell* shell = nullptr;
  {
    const std::lock_guard lock(status.mutex);
    window = status.host_window;
    shell = status.shell;
  }
  if (window != 0 && shell != nullptr) (void)shell->post_message(window, kTrayStatusChanged, 0, 0);
}

void post_to_meter(MeterLink& link, TrayShell& shell, std::uint32_t message) {
  // The lock is held across the post so that control_window cannot change between the check and
  // the call.
  const std::lock_guard lock(link.mutex);
  if (link.control_window != 0) (void)shell.post_message(link.control_window, message, 0, 0);
}

// 0 stands for not registered yet; Windows gives registered messages ids from 0xC000 up.
std::atomic<std::uint32_t> g_taskbar_created{0};
std::atomic<NativeHandle> g_host_window{0};

struct Registry {
  std::mutex mutex;
  // Weak, so the registry does not keep a link alive after its owners have dropped it.
  std::weak_ptr<MeterLink> link;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Screen coordinates are negative left of or above the primary monitor: the word 0xFFF6 must
// become -10, not 65526.
std::int16_t signed_word(std::uintptr_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace

NotifyIcon tray_icon_identity(NativeHandle window) {
  NotifyIcon icon;
  icon.window = window;
  icon.id = kTrayIconId;
  return icon;
}

std::u16string tray_tooltip(std::string_view status_text, std::uint64_t meter_word) {
  std::string detail;
  // The order sets the precedence: an error hides the stream-only mark, and both hide the rate. A
  // number appears only when the rate is available and the mapping is running.
  if ((meter_word & kErrorBit) != 0) {
    detail = "Err";
  } else if ((meter_word & kStreamOnlyBit) != 0) {
    detail = "nAn";
  } else if ((meter_word & kRateAvailableBit) == 0 || (meter_word & kMappingRunningBit) == 0) {
    detail = "---";
  } else {
    // The first cast drops the flag bytes and the second restores the sign. The clamp keeps the
    // text to three digits, which is all the buffer holds: 60 gives "060 FPS", 1500 gives "999
    // FPS" and -1 gives "000 FPS".
    const auto rate = static_cast<std::int32_t>(static_cast<std::uint32_t>(meter_word));
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", std::clamp(rate, 0, 999));
    detail = std::string(digits) + " FPS";
  }
  std::u16string tip =
      core::utf8_to_utf16("VORN \u00B7 " + std::string(status_text) + " \u00B7 " + detail);
  if (tip.size() > kTooltipUnits) tip.resize(kTooltipUnits);
  return tip;
}

bool same_meter_state(std::uint64_t a, std::uint64_t b) {
  return (a & kMeterStateMask) == (b & kMeterStateMask);
}

void post_tray_status(TrayStatus& status, std::string_view text) {
  bool changed = false;
  {
    const std::lock_guard lock(status.mutex);
    // Unchanged text posts nothing, so repeated reports do not fill the host's message queue.
    if (status.status_text != text) {
      status.status_text.assign(text);
      changed = true;
    }
  }
  post_to_host(status, changed);
}

void post_tray_status(TrayStatus& status, std::uint64_t meter_word) {
  bool changed = false;
  {
    const std::lock_guard lock(status.mutex);
    // Bits outside the mask do not count as a change, and a word that differs only there is not
    // stored either.
    if (!same_meter_state(status.meter_word, meter_word)) {
      status.meter_word = meter_word;
      changed = true;
    }
  }
  post_to_host(status, changed);
}

// Makes one attempt. It deletes first because a leftover icon with the same window and id would
// make the add fail; usually there is none, so that result is ignored. An attempt counts as
// successful once both the add and the version call have worked.
bool register_tray_icon(TrayHost& host, TrayShell& shell, std::uint64_t attempt) {
  std::u16string tip = locked_tooltip(*host.status);
  (void)shell.notify_icon(NotifyCommand::Delete, icon_identity(host));
  if (!shell.notify_icon(NotifyCommand::Add, full_icon(host, std::move(tip)))) {
    log(Level::Warn, "registration-failed", cycle_text(host, attempt));
    return false;
  }
  // tray_host_message decodes the version 4 callback layout, so an icon that stays on the older
  // layout is removed again and the attempt fails.
  NotifyIcon version = icon_identity(host);
  version.version = kNotifyIconVersion4;
  if (!shell.notify_icon(NotifyCommand::SetVersion, version)) {
    (void)shell.notify_icon(NotifyCommand::Delete, icon_identity(host));
    log(Level::Warn, "set-version-failed", cycle_text(host, attempt));
    return false;
  }
  host.registered = true;
  host.retry_count = 0;
  log(Level::Info, "ready", "native tray icon registered " + cycle_text(host, attempt));
  // Setting a timer with the same window and id replaces a running one. If it fails the icon still
  // works but has no health check, so the result stays true.
  if (!shell.set_timer(host.window, kTrayTimerId, kHealthCheckMs))
    log(Level::Error, "maintenance-timer-failed",
        "purpose=health-check delay_ms=" + std::to_string(kHealthCheckMs));
  return true;
}

// The first attempt and six fast retries make seven attempts, with waits of 250 ms up to 8000 ms,
// 15.75 s in total. After that retry_count stays at 6, and each further wait is 30 s.
void schedule_tray_retry(TrayHost& host, TrayShell& shell) {
  std::uint32_t delay = kSlowRetryMs;
  if (host.retry_count < kFastRetryMs.size()) {
    delay = kFastRetryMs[host.retry_count];
    ++host.retry_count;
  } else if (!host.recovery_warned) {
    // Warns once per cycle; restart_tray_registration clears the flag.
    host.recovery_warned = true;
    log(Level::Warn, "registration-recovery-loop",
        "reason=" + std::string(host.reason) + " fast_attempts=" +
            std::to_string(kFastRetryMs.size() + 1) + " retry_ms=" + std::to_string(kSlowRetryMs));
  }
  if (!shell.set_timer(host.window, kTrayTimerId, delay))
    log(Level::Error, "maintenance-timer-failed",
        "purpose=registration-retry delay_ms=" + std::to_string(delay));
}

void tray_timer_tick(TrayHost& host, TrayShell& shell) {
  if (host.registered) {
    // The health check is an ordinary update: if the shell no longer knows the icon, the modify
    // fails and registration starts over.
    refresh_tray(host, shell, "health-check");
    return;
  }
  (void)shell.kill_timer(host.window, kTrayTimerId);
  // Windows timers repeat, so the old one is stopped first. Success then sets the health timer and
  // failure the next delay.
  if (!register_tray_icon(host, shell, host.retry_count + 1)) schedule_tray_retry(host, shell);
}

void restart_tray_registration(TrayHost& host, TrayShell& shell, std::string_view reason) {
  (void)shell.kill_timer(host.window, kTrayTimerId);
  // The host keeps a view, not a copy, so the text must outlive the cycle; the callers here pass
  // literals.
  host.reason = reason;
  host.retry_count = 0;
  host.registered = false;
  host.recovery_warned = false;
  if (!register_tray_icon(host, shell, 1)) schedule_tray_retry(host, shell);
}

void refresh_tray(TrayHost& host, TrayShell& shell, std::string_view reason) {
  std::u16string tip;
  std::uint64_t word = 0;
  {
    const std::lock_guard lock(host.status->mutex);
    tip = tray_tooltip(host.status->status_text, host.status->meter_word);
    word = host.status->meter_word;
  }
  {
    const std::lock_guard lock(host.link->mutex);
    // Compared first so that a health check every five seconds does not redraw an unchanged meter.
    if (!same_meter_state(host.link->meter_word, word)) {
      host.link->meter_word = word;
      if (host.link->control_window != 0)
        (void)shell.post_message(host.link->control_window, kMeterRedraw, 0, 0);
    }
  }
  // Checked after the link update, because the meter needs the new word even while the icon is
  // missing.
  if (!host.registered) return;
  if (!shell.notify_icon(NotifyCommand::Modify, full_icon(host, std::move(tip)))) {
    log(Level::Warn, "icon-update-failed",
        "reason=" + std::string(reason) + "; tray icon is unavailable; registering it again");
    restart_tray_registration(host, shell, reason);
  }
}

void show_tray_menu(TrayHost& host, TrayShell& shell, ScreenPoint point) {
  // Without the foreground a popup menu stays open when the user clicks elsewhere. The empty
  // message posted after it closes belongs to the same Windows rule.
  shell.set_foreground_window(host.window);
  // Blocks in a modal loop until the menu closes, and other host messages can be handled
  // meanwhile. A dismissed menu gives 0, which matches neither branch below.
  const std::uint32_t chosen = shell.track_popup_menu(host.menu, point, host.window);
  (void)shell.notify_icon(NotifyCommand::SetFocus, icon_identity(host));
  (void)shell.post_message(host.window, kWmNull, 0, 0);
  if (chosen == kMenuOpen) {
    log(Level::Debug, "menu", "open");
    host.action_sink(TrayAction::Open);
  } else if (chosen == kMenuExit) {
    log(Level::Info, "menu", "exit");
    host.action_sink(TrayAction::Quit);
  }
}

// With no control window yet there is nowhere to post, but the stopped flag stays in the link.
// Setting it and posting happen under one lock.
void stop_meter(MeterLink& link, TrayShell& shell) {
  const std::lock_guard lock(link.mutex);
  link.host_window = 0;
  link.meter_rect.reset();
  link.stopped = true;
  if (link.control_window != 0) (void)shell.post_message(link.control_window, kMeterStop, 0, 0);
}

std::optional<std::intptr_t> tray_host_message(TrayHost* host, TrayShell& shell,
                                               std::uint32_t message, std::uintptr_t wparam,
                                               std::intptr_t lparam) {
  const auto lp = static_cast<std::uintptr_t>(lparam);
  if (message == kTrayIconCallback) {
    // Version 4 puts the icon id in the high word. A callback that arrives after the host is
    // detached counts as handled and does nothing.
    if (host == nullptr || ((lp >> 16) & 0xFFFF) != kTrayIconId) return 0;
    const auto event = static_cast<std::uint16_t>(lp & 0xFFFF);
    if (event == kNinSelect || event == kNinKeySelect) {
      log(Level::Debug, "action", "toggle " + event_text(event));
      host->action_sink(TrayAction::Toggle);
    } else if (event == kWmContextMenu) {
      log(Level::Debug, "action", "context-menu " + event_text(event));
      // The anchor point in wparam is the fallback. The centre of the icon is preferred: edges at
      // 100 and 124 give x = 112.
      ScreenPoint point{signed_word(wparam), signed_word(wparam >> 16)};
      if (auto rect = shell.notify_icon_rect(host->window, kTrayIconId))
        point = {rect->left + (rect->right - rect->left) / 2,
                 rect->top + (rect->bottom - rect->top) / 2};
      show_tray_menu(*host, shell, point);
    }
    return 0;
  }
  if (message == kTrayStatusChanged) {
    if (host != nullptr) refresh_tray(*host, shell, "status-update");
    return 0;
  }
  // Registered ids are known only at run time, so these messages are tested with ifs rather than
  // switch cases.
  if (auto open = tray_open_message(); open && message == *open) {
    if (host == nullptr) return 0;
    log(Level::Debug, "action", "external open request");
    host->action_sink(TrayAction::Open);
    return 0;
  }
  if (message == kTrayMeterToggle) {
    if (host != nullptr) host->action_sink(TrayAction::Toggle);
    return 0;
  }
  if (message == kTrayMeterMenu) {
    if (host == nullptr) return 0;
    // The rectangle is a copy and no lock is held while the menu is open. Without one, no menu
    // appears.
    if (auto rect = tray_registry_meter_rect())
      show_tray_menu(*host, shell, {rect->left, rect->top});
    return 0;
  }
  if (message == kWmTimer) {
    if (wparam != kTrayTimerId) return std::nullopt;
    if (host != nullptr) tray_timer_tick(*host, shell);
    return 0;
  }
  // The test against 0 matters: before registration the stored id equals WM_NULL, which
  // show_tray_menu posts.
  if (const std::uint32_t created = g_taskbar_created.load(); created != 0 && message == created) {
    if (host == nullptr) return 0;
    log(Level::Info, "taskbar-created",
        "Explorer notification area was recreated; registering tray icon again");
    restart_tray_registration(*host, shell, "taskbar-created");
    // The meter has to be placed again too, since the taskbar was recreated.
    post_to_meter(*host->link, shell, kMeterRelayout);
    return 0;
  }
  return std::nullopt;
}

std::expected<std::uint32_t, platform::SystemError> taskbar_created_message(TrayShell& shell) {
  // Two threads may both get past this check, but Windows returns the same id for the same name. A
  // failure is not cached, so the next call tries again.
  if (const std::uint32_t cached = g_taskbar_created.load(); cached != 0) return cached;
  auto registered = shell.register_window_message(kTaskbarCreatedMessageName);
  if (registered) g_taskbar_created.store(*registered);
  return registered;
}

NativeHandle tray_host_window() { return g_host_window.load(); }

void set_tray_host_window(NativeHandle window) { g_host_window.store(window); }

void clear_tray_host_window(NativeHandle window) {
  (void)g_host_window.compare_exchange_strong(window, 0);
}

std::optional<ScreenRect> tray_registry_meter_rect() {
  std::shared_ptr<MeterLink> link;
  {
    const std::lock_guard lock(registry().mutex);
    // The shared_ptr keeps the link alive once the registry lock is released, before the link's
    // own mutex is taken.
    link = registry().link.lock();
  }
  if (!link) return std::nullopt;
  const std::lock_guard lock(link->mutex);
  return link->meter_rect;
}

void tray_registry_replace(const std::shared_ptr<MeterLink>& link) {
  const std::lock_guard lock(registry().mutex);
  registry().link = link;
}

}  // namespace vorn::tray_host
