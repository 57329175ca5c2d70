// The desktop monitor's rules: one queued notification against the state, the word, the
// report and the recheck timer.
#include "controller/desktop/desktop_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vorn::controller::desktop {
namespace {

using E = DesktopEvent;

// A usability test that answers `usable` and counts how often it ran.
struct Usability {
  // Tests change this between calls to move the desktop in or out of reach; the function from fn()
  // reads it each time it runs.
  bool usable = true;
  int tests = 0;
  // The returned function holds a pointer to this object, so the object must outlive it and the
  // count goes up in the original.
  std::function<bool()> fn() {
    return [this] {
      ++tests;
      return usable;
    };
  }
};

// A state at revision 0 that is neither locked nor suspended; with usable true, capture is allowed
// and the word would be 1.
MonitorState running(bool usable = true) {
  MonitorState state;
  state.usable = usable;
  return state;
}

TEST(DesktopRules, LockStepsTheRevisionOnceAndASecondLockChangesNothing) {
  MonitorState state = running();
  Usability u;
  const EntryOutcome first = apply_entry(state, {E::Locked}, u.fn());
  EXPECT_EQ(first.word, 2u);  // revision 1, capture not allowed
  EXPECT_EQ(first.log, "Locked: capture_allowed=false, revision=1");
  EXPECT_TRUE(first.arm);
  EXPECT_EQ(u.tests, 0);  // a lock is not tested

  // A repeated lock is still applied, but neither the revision nor the allowed bit moves, so there
  // is nothing to log and no recheck to arm.
  const EntryOutcome second = apply_entry(state, {E::Locked}, u.fn());
  EXPECT_TRUE(second.applied);
  EXPECT_EQ(second.word, 2u);
  EXPECT_EQ(second.log, std::nullopt);
  EXPECT_FALSE(second.arm);
}

TEST(DesktopRules, UnlockOnTheSecureDesktopClearsTheLockQuietlyAndArmsTheRecheck) {
  MonitorState state = running();
  Usability u;
  (void)apply_entry(state, {E::Locked}, u.fn());
  // From here on the test answers as it would while the secure desktop is still in front.
  u.usable = false;
  const EntryOutcome unlocked = apply_entry(state, {E::Unlocked}, u.fn());
  EXPECT_FALSE(state.locked);
  // Revision 1 stays and capture is still not allowed, 1 * 2 + 0 = 2, although the lock itself is
  // cleared.
  EXPECT_EQ(unlocked.word, 2u);
  EXPECT_EQ(unlocked.log, std::nullopt);
  EXPECT_TRUE(unlocked.arm);
  // Scheduling is a separate call after each entry: it takes the entry's arm flag, keeps the tick
  // counter in the state and says what to do with the timer.
  EXPECT_EQ(schedule_recheck(state, unlocked.arm), TimerAction::Set);
  EXPECT_EQ(state.recheck_counter, kRecheckTicks);

  // The first tick that finds the desktop usable reports it.
  const EntryOutcome tick = apply_entry(state, {E::Rechecked}, u.fn());
  EXPECT_EQ(tick.log, std::nullopt);
  // An unsuccessful tick uses up one of the ticks and leaves the timer running.
  EXPECT_EQ(schedule_recheck(state, tick.arm), TimerAction::Leave);
  EXPECT_EQ(state.recheck_counter, kRecheckTicks - 1);
  u.usable = true;
  // Regaining capture on a tick sets only the low bit: 1 * 2 + 1 = 3.
  const EntryOutcome usable = apply_entry(state, {E::Rechecked}, u.fn());
  EXPECT_EQ(usable.word, 3u);
  EXPECT_EQ(usable.log, "Rechecked: capture_allowed=true, revision=1");
  // Success ends the recheck at once and clears the counter, although ticks were left.
  EXPECT_EQ(schedule_recheck(state, usable.arm), TimerAction::Kill);
  EXPECT_EQ(state.recheck_counter, 0);
}

TEST(DesktopRules, UnlockOnAUsableDesktopIsSentWithTheLocksRevision) {
  MonitorState state = running();
  Usability u;
  (void)apply_entry(state, {E::Locked}, u.fn());
  const EntryOutcome unlocked = apply_entry(state, {E::Unlocked}, u.fn());
  // The lock took the revision to 1; the unlock tests the desktop, finds it usable and adds only
  // the allowed bit, so the word goes from 2 to 3.
  EXPECT_EQ(unlocked.word, 3u);
  EXPECT_EQ(unlocked.log, "Unlocked: capture_allowed=true, revision=1");
  // Kill is the answer for a usable desktop even when no recheck was scheduled before, as here.
  EXPECT_EQ(schedule_recheck(state, unlocked.arm), TimerAction::Kill);
}

TEST(DesktopRules, SwitchesStepTheRevisionOncePerEventTime) {
  MonitorState state = running();
  Usability u;
  // The second field is the event time. The first switch steps the revision from 0 to 1, and with
  // capture allowed the word is 3.
  const EntryOutcome first = apply_entry(state, {E::Switched, 700}, u.fn());
  EXPECT_EQ(first.word, 3u);
  EXPECT_EQ(first.log, "Switched: capture_allowed=true, revision=1");
  // The same time again counts as the same switch: the desktop is tested, but the revision stays.
  const EntryOutcome same = apply_entry(state, {E::Switched, 700}, u.fn());
  EXPECT_EQ(same.word, 3u);
  EXPECT_EQ(same.log, std::nullopt);
  // A new time raises it although capture stays allowed.
  const EntryOutcome later = apply_entry(state, {E::Switched, 701}, u.fn());
  EXPECT_EQ(later.word, 5u);
  EXPECT_EQ(later.log, "Switched: capture_allowed=true, revision=2");
  // Each of the three switches ran the test, the repeated one included.
  EXPECT_EQ(u.tests, 3);
}

TEST(DesktopRules, ASwitchOntoAUsableDesktopEndsTheLock) {
  MonitorState state = running();
  Usability u;
  (void)apply_entry(state, {E::Locked}, u.fn());
  // The lock made revision 1 and the switch makes revision 2. Because the desktop is usable the
  // lock is dropped without an unlock, and the word is 2 * 2 + 1 = 5.
  const EntryOutcome back = apply_entry(state, {E::Switched, 5}, u.fn());
  EXPECT_FALSE(state.locked);
  EXPECT_EQ(back.word, 5u);
  EXPECT_EQ(back.log, "Switched: capture_allowed=true, revision=2");
}

TEST(DesktopRules, SuspendThenResume) {
  MonitorState state = running();
  Usability u;
  const EntryOutcome suspended = apply_entry(state, {E::Suspended}, u.fn());
  EXPECT_EQ(suspended.word, 2u);
  EXPECT_EQ(suspended.log, "Suspended: capture_allowed=false, revision=1");
  // A suspend forbids capture whatever the desktop looks like, so it is not tested.
  EXPECT_EQ(u.tests, 0);
  const EntryOutcome resumed = apply_entry(state, {E::Resumed}, u.fn());
  // The resume keeps the revision of the suspend and only sets the allowed bit, from 2 to 3.
  EXPECT_EQ(resumed.word, 3u);
  EXPECT_EQ(resumed.log, "Resumed: capture_allowed=true, revision=1");
  EXPECT_TRUE(resumed.arm);
  // The second resume code of a wake-up changes nothing.
  const EntryOutcome again = apply_entry(state, {E::Resumed}, u.fn());
  EXPECT_EQ(again.word, 3u);
  EXPECT_EQ(again.log, std::nullopt);
  EXPECT_FALSE(again.arm);
}

TEST(DesktopRules, AResumeWhileRunningRaisesOnlyWhenTheDesktopTurnedUnusable) {
  MonitorState state = running();
  Usability u;
  // Nothing was suspended and the desktop is still usable, so this resume changes nothing.
  EXPECT_EQ(apply_entry(state, {E::Resumed}, u.fn()).log, std::nullopt);
  u.usable = false;
  // Losing capture steps the revision, here from 0 to 1, with the allowed bit cleared: word 2.
  const EntryOutcome lost = apply_entry(state, {E::Resumed}, u.fn());
  EXPECT_EQ(lost.word, 2u);
  EXPECT_EQ(lost.log, "Resumed: capture_allowed=false, revision=1");
  EXPECT_TRUE(lost.arm);  // the step arms the recheck
  EXPECT_EQ(schedule_recheck(state, lost.arm), TimerAction::Set);
}

// KillTimer does not remove a WM_TIMER that is already queued, so a late tick can arrive when the
// counter is 0.
TEST(DesktopRules, ARecheckWithoutTicksLeftIsDroppedUntested) {
  MonitorState state = running(false);
  Usability u;
  const EntryOutcome dropped = apply_entry(state, {E::Rechecked}, u.fn());
  EXPECT_FALSE(dropped.applied);
  EXPECT_EQ(u.tests, 0);
  EXPECT_FALSE(state.usable);
}

TEST(DesktopRules, TheTimerRunsAtMostTenTicksPerArming) {
  MonitorState state = running(false);
  Usability u{.usable = false};
  ASSERT_EQ(schedule_recheck(state, true), TimerAction::Set);
  std::vector<TimerAction> actions;
  // Twelve ticks for a budget of ten: the last two find the counter at 0, are not applied and do
  // not reach the usability test.
  for (int tick = 0; tick < 12; ++tick) {
    const EntryOutcome outcome = apply_entry(state, {E::Rechecked}, u.fn());
    // Only an applied entry is passed on to the scheduling.
    if (outcome.applied) actions.push_back(schedule_recheck(state, outcome.arm));
  }
  EXPECT_EQ(u.tests, 10);
  ASSERT_EQ(actions.size(), 10u);
  EXPECT_EQ(actions.back(), TimerAction::Kill);
  // The ninth tick still leaves one to go; the tenth brings the counter to 0 and yields Kill.
  EXPECT_EQ(actions[8], TimerAction::Leave);
}

TEST(DesktopRules, AFailedMonitorForbidsCaptureWithOneStepOnlyWhenItWasAllowed) {
  MonitorState allowed = running();
  // Capture was allowed at revision 0, so the failure steps to revision 1: word 2.
  EXPECT_EQ(fail_monitor(allowed), 2u);
  MonitorState locked = running();
  locked.locked = true;
  locked.revision = 4;
  // A locked state already forbids capture, so revision 4 stays: 4 * 2 = 8.
  EXPECT_EQ(fail_monitor(locked), 8u);
}

// A window message with its wparam, the event it must queue, if there is one, and the value the
// window procedure must return.
struct ReplyCase {
  std::uint32_t message;
  std::uint64_t wparam;
  std::optional<DesktopEvent> queued;
  std::optional<std::int64_t> result;  // nothing: the default procedure
};
void PrintTo(const ReplyCase& c, std::ostream* out) {
  *out << std::hex << "message 0x" << c.message << std::dec << " code " << c.wparam;
}

class WindowReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(WindowReplies, QueueAndReturnAsTheTableSays) {
  const WindowReply reply = window_reply(GetParam().message, GetParam().wparam);
  EXPECT_EQ(reply.queued, GetParam().queued);
  EXPECT_EQ(reply.result, GetParam().result);
}

std::vector<ReplyCase> reply_cases() {
  using namespace messages;
  std::vector<ReplyCase> cases;
  // Every session-change code 0 to 16.
  const std::optional<DesktopEvent> session[17] = {
      std::nullopt, E::Unlocked,  E::Locked,    E::Unlocked,  E::Locked,    E::Unlocked,
      E::Locked,    E::Locked,    E::Unlocked,  std::nullopt, std::nullopt, std::nullopt,
      std::nullopt, std::nullopt, std::nullopt, E::Unlocked,  std::nullopt};
  // The code is the index into the table. The result is 0 for the ignored codes too.
  for (std::uint64_t code = 0; code <= 16; ++code)
    cases.push_back({kWmWtsSessionChange, code, session[code], 0});
  // Shows that the code is compared in full: cut to 16 bits this would be 7, which queues a lock.
  cases.push_back({kWmWtsSessionChange, 0x10000 + 7, std::nullopt, 0});
  // Power messages are answered with 1 whether or not they queue an event; only 4, 6, 7 and 18
  // queue one.
  for (std::uint64_t code : {0u, 4u, 5u, 6u, 7u, 10u, 18u, 0x8013u}) {
    std::optional<DesktopEvent> queued;
    if (code == 4) queued = E::Suspended;
    if (code == 6 || code == 7 || code == 18) queued = E::Resumed;
    cases.push_back({kWmPowerBroadcast, code, queued, 1});
  }
  // Timer id 1 is the recheck; another id goes to the default procedure.
  cases.push_back({kWmTimer, 1, E::Rechecked, 0});
  cases.push_back({kWmTimer, 2, std::nullopt, std::nullopt});
  // Answered here with 0, because the default procedure would destroy the window on WM_CLOSE.
  cases.push_back({kWmClose, 0, std::nullopt, 0});
  cases.push_back({0x0001 /* WM_CREATE */, 0, std::nullopt, std::nullopt});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowReplies, ::testing::ValuesIn(reply_cases()));

}  // namespace
}  // namespace vorn::controller::desktop
