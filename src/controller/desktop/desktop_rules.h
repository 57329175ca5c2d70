#pragma once

// The desktop monitor's rules, apart from its thread and the system calls: how one queued
// notification changes the monitor's state and the published word, and what the recheck timer
// does next. The thread (desktop_monitor.cpp) is a thin shell around these.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mapping/controller_records.h"

namespace vorn::controller::desktop {

using mapping::DesktopEvent;

// Ticks of the recheck timer per arming, and their period.
inline constexpr std::uint8_t kRecheckTicks = 10;
inline constexpr std::uint32_t kRecheckPeriodMs = 500;
inline constexpr std::uint64_t kRecheckTimerId = 1;

// The monitor thread's own view, fresh at every start.
struct MonitorState {
  std::optional<std::uint32_t> last_switch_time;  // event time of the last desktop switch
  std::uint64_t revision = 0;
  bool locked = false;
  bool suspended = false;
  bool usable = false;
  std::uint8_t recheck_counter = 0;  // ticks of the recheck timer still to run

  bool capture_allowed() const { return usable && !locked && !suspended; }
  // The DesktopRevision word: revision * 2 + capture allowed.
  std::uint64_t word() const { return revision * 2 + (capture_allowed() ? 1 : 0); }
};

// One queued notification; `value` is the event time, read only for Switched.
struct Entry {
  DesktopEvent event;
  std::uint32_t value = 0;
};

struct EntryOutcome {
  bool applied = false;            // false: a Rechecked with no tick left, dropped
  std::uint64_t word = 0;          // to store, for every applied entry
  std::optional<std::string> log;  // the Info line; the event is sent with it
  bool arm = false;                // for schedule_recheck
};

// Applies one entry. `input_desktop_usable` runs only for events whose usability is tested
// (not for Locked, Suspended or a dropped Rechecked).
EntryOutcome apply_entry(MonitorState& state, Entry entry,
                         const std::function<bool()>& input_desktop_usable);

enum class TimerAction { Kill, Set, Leave };
// What becomes of recheck timer 1, updating the counter.
TimerAction schedule_recheck(MonitorState& state, bool arm);

// A failed monitor: capture is no longer allowed (one revision step when it was). The word to
// store.
std::uint64_t fail_monitor(MonitorState& state);

// What the monitor's window procedure queues for a message, and what it returns (nothing:
// the default procedure answers).
struct WindowReply {
  std::optional<DesktopEvent> queued;
  std::optional<std::int64_t> result;
};
namespace messages {
constexpr std::uint32_t kWmClose = 0x0010, kWmTimer = 0x0113, kWmPowerBroadcast = 0x0218,
                        kWmWtsSessionChange = 0x02B1;
constexpr std::uint32_t kEventSystemDesktopSwitch = 0x0020;
}  // namespace messages
WindowReply window_reply(std::uint32_t message, std::uint64_t wparam);

}  // namespace vorn::controller::desktop
