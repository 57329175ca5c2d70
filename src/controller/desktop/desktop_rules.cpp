/*
 * Decides what each desktop event means, without calling the system itself. window_reply turns raw
 * messages into events, apply_entry folds an event into the MonitorState and says what to publish,
 * and schedule_recheck then chooses the timer's fate from the updated state. The state is
 * unsynchronised, so one thread must own it. The revision only goes up, while permission can come
 * and go.
 */
#include "controller/desktop/desktop_rules.h"

namespace vorn::controller::desktop {

namespace {

// WM_WTSSESSION_CHANGE codes by bit: connect, remote connect, logon, unlock and 15 end a lock;
// disconnect, remote disconnect, logoff and lock start one.
constexpr std::uint32_t kUnlockCodes = 0x812A;
// Bits 2, 4, 6 and 7. For code 7, 0xD4 >> 7 is 1, so the lowest bit is set and the code counts as
// a lock.
constexpr std::uint32_t kLockCodes = 0xD4;
constexpr std::uint64_t kPbtApmSuspend = 4, kPbtApmResumeCritical = 6, kPbtApmResumeSuspend = 7,
                        kPbtApmResumeAutomatic = 18;

// The bound comes first because shifting a 32-bit value by 32 or more is undefined.
bool has_code(std::uint32_t set, std::uint64_t code) { return code < 32 && ((set >> code) & 1); }

}  // namespace

// An entry raises the revision by at most one. From revision 5, a first Locked gives 6; a second
// Locked finds the flag set and `changed` stays false. Unlocked never sets `changed`, so regained
// permission keeps revision 6 but is still logged.
EntryOutcome apply_entry(MonitorState& state, Entry entry,
                         const std::function<bool()>& input_desktop_usable) {
  if (entry.event == DesktopEvent::Rechecked) {
    // A tick can still be queued after its timer was killed. It is dropped here, which also keeps
    // the counter from going below zero.
    if (state.recheck_counter == 0) return {};
    --state.recheck_counter;
  }
  // A lock or suspend settles the answer without a probe.
  const bool u = entry.event == DesktopEvent::Locked || entry.event == DesktopEvent::Suspended
                     ? false
                     : input_desktop_usable();
  const bool was_allowed = state.capture_allowed();
  const std::uint64_t revision_before = state.revision;
  const bool locked_before = state.locked;
  const bool suspended_before = state.suspended;

  bool changed = false;
  switch (entry.event) {
    case DesktopEvent::Locked:
      changed = !state.locked;
      state.locked = true;
      break;
    case DesktopEvent::Unlocked: state.locked = false; break;
    case DesktopEvent::Suspended:
      changed = !state.suspended;
      state.suspended = true;
      break;
    case DesktopEvent::Resumed: state.suspended = false; break;
    case DesktopEvent::Switched:
      // The same switch time seen twice is one switch and counts once.
      changed = state.last_switch_time != entry.value;
      state.last_switch_time = entry.value;
      if (u) state.locked = false;  // a switch onto a usable input desktop ends the lock
      break;
    case DesktopEvent::Rechecked:
    case DesktopEvent::MonitorFailed: break;
  }
  state.usable = u;

  // Covers losses that set no flag, such as a probe that fails while capture was allowed.
  const bool stepped = changed || (was_allowed && !state.capture_allowed());
  if (stepped) ++state.revision;

  EntryOutcome outcome;
  outcome.applied = true;
  outcome.word = state.word();
  if (state.revision != revision_before || state.capture_allowed() != was_allowed) {
    outcome.log = std::string(mapping::desktop_event_name(entry.event)) +
                  ": capture_allowed=" + (state.capture_allowed() ? "true" : "false") +
                  ", revision=" + std::to_string(state.revision);
  }
  // Only a real unlock or resume grants a fresh round of rechecks; a repeated one leaves the count
  // running down.
  outcome.arm = stepped || (entry.event == DesktopEvent::Unlocked && locked_before) ||
                (entry.event == DesktopEvent::Resumed && suspended_before);
  return outcome;
}

// Rechecks run only while an unusable desktop is the sole obstacle. With one tick left, that tick
// lowers the counter to 0, and if the desktop is still unusable the timer is killed.
TimerAction schedule_recheck(MonitorState& state, bool arm) {
  if (state.locked || state.suspended || state.usable) {
    state.recheck_counter = 0;
    return TimerAction::Kill;
  }
  if (arm) {
    state.recheck_counter = kRecheckTicks;
    return TimerAction::Set;
  }
  return state.recheck_counter > 0 ? TimerAction::Leave : TimerAction::Kill;
}

std::uint64_t fail_monitor(MonitorState& state) {
  // Tested before `usable` is cleared, so that only a real loss of permission raises the revision.
  if (state.capture_allowed()) ++state.revision;
  state.usable = false;
  return state.word();
}

// An empty result asks for default handling, and an empty event queues nothing.
WindowReply window_reply(std::uint32_t message, std::uint64_t wparam) {
  using namespace messages;
  switch (message) {
    // Answered here because default handling of WM_CLOSE would destroy the window.
    case kWmClose: return {std::nullopt, 0};
    case kWmTimer:
      if (wparam == kRecheckTimerId) return {DesktopEvent::Rechecked, 0};
      return {};
    case kWmPowerBroadcast:
      if (wparam == kPbtApmSuspend) return {DesktopEvent::Suspended, 1};
      if (wparam == kPbtApmResumeCritical || wparam == kPbtApmResumeSuspend ||
          wparam == kPbtApmResumeAutomatic)
        return {DesktopEvent::Resumed, 1};
      return {std::nullopt, 1};
    case kWmWtsSessionChange:
      // The masks cover codes 0 to 15; anything above is ignored.
      if (wparam <= 15 && has_code(kUnlockCodes, wparam)) return {DesktopEvent::Unlocked, 0};
      if (wparam <= 15 && has_code(kLockCodes, wparam)) return {DesktopEvent::Locked, 0};
      return {std::nullopt, 0};
    default: return {};
  }
}

}  // namespace vorn::controller::desktop
