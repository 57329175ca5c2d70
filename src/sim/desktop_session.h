#pragma once

// The simulated desktop session: what the session-notification, power-broadcast and desktop
// calls do on the simulated machine, and what vorn_simctl changes in it. One state per root
// ($VORN_SIM_ROOT/desktop_session, replaced whole under an flock of desktop_session.lock), so
// the programs and vorn_simctl share it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "sim/windows.h"

namespace vorn::sim {

namespace win32 {
constexpr std::uint32_t kWmWtsSessionChange = 0x02B1, kWmPowerBroadcast = 0x0218;
constexpr std::uint32_t kWtsSessionLock = 7, kWtsSessionUnlock = 8;
constexpr std::uint32_t kPbtApmSuspend = 4, kPbtApmResumeSuspend = 7, kPbtApmResumeAutomatic = 18;
constexpr std::uint32_t kUoiName = 2, kUoiIo = 6;
constexpr std::uint32_t kErrorInvalidHandle = 6;
}  // namespace win32

inline constexpr std::string_view kDefaultDesktop = "Default";
inline constexpr std::string_view kSecureDesktop = "Winlogon";

using DesktopHandle = std::uint64_t;
using PowerNotifyHandle = std::uint64_t;

struct DesktopSession {
  bool locked = false;
  bool suspended = false;
  std::string input_desktop{kDefaultDesktop};
  std::size_t session_registrations = 0;  // windows registered for session notifications
  std::size_t power_registrations = 0;
  // Desktop switches (a lock is one) and suspends so far: what ends a desktop duplication.
  std::uint64_t changes = 0;
};
DesktopSession desktop_session();

// CreateEventW, with the knob fail.CreateEventW.
std::expected<std::unique_ptr<Event>, platform::SystemError> create_event(bool manual_reset,
                                                                          bool initially_set);

// WTSRegisterSessionNotification / WTSUnRegisterSessionNotification for a window.
std::expected<void, platform::SystemError> wts_register_session_notification(Hwnd window);
std::expected<void, platform::SystemError> wts_unregister_session_notification(Hwnd window);
// RegisterSuspendResumeNotification(DEVICE_NOTIFY_WINDOW_HANDLE) and its undoing.
std::expected<PowerNotifyHandle, platform::SystemError> register_suspend_resume_notification(
    Hwnd window);
std::expected<void, platform::SystemError> unregister_suspend_resume_notification(
    PowerNotifyHandle handle);

// GetThreadDesktop: every thread of the programs runs on "Default".
std::expected<DesktopHandle, platform::SystemError> get_thread_desktop(std::uint32_t thread_id);
// OpenInputDesktop and CloseDesktop.
std::expected<DesktopHandle, platform::SystemError> open_input_desktop();
std::expected<void, platform::SystemError> close_desktop(DesktopHandle desktop);
// GetUserObjectInformationW: UOI_IO (whether the desktop receives input) and UOI_NAME.
std::expected<bool, platform::SystemError> desktop_receives_input(DesktopHandle desktop);
std::expected<std::string, platform::SystemError> desktop_name(DesktopHandle desktop);

// ---- What the user and the machine do (vorn_simctl).

// The input desktop becomes `name`, with one EVENT_SYSTEM_DESKTOPSWITCH.
void switch_desktop(std::string_view name);
// WM_WTSSESSION_CHANGE / WM_POWERBROADCAST with any code to every registered window.
void session_change(std::uint32_t code);
void power_broadcast(std::uint32_t code);
// "Winlogon" becomes the input desktop, then WTS_SESSION_LOCK.
void lock_session();
// WTS_SESSION_UNLOCK and "Default" again: the desktop first when the knob
// session.unlock_desktop_delay_ms is 0 or absent, else the notification first and the desktop
// that many milliseconds later (the call returns after it).
void unlock_session();
// PBT_APMSUSPEND; and PBT_APMRESUMESUSPEND then PBT_APMRESUMEAUTOMATIC.
void suspend_machine();
void resume_machine();

}  // namespace vorn::sim
