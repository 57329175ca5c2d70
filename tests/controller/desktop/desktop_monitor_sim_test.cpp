// The desktop monitor's thread on the simulated machine, driven as the user drives it
// (vorn_simctl) and read through the controller channel, the word and the log.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "controller/desktop/desktop_monitor.h"
#include "sim/desktop_session.h"
#include "sim/live_state.h"
#include "sim/windows.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"

namespace vorn::controller::desktop {
namespace {

using namespace std::chrono_literals;
using mapping::ControllerMessage;
using mapping::DesktopEvent;

// Runs one vorn_simctl command through the shell, so quotes inside args are the shell's to strip.
// A non-zero exit is a fatal failure, but ASSERT_EQ only returns from this helper: the calling
// test goes on.
void simctl(const std::string& args) {
  ASSERT_EQ(std::system((VORN_SIMCTL " " + args).c_str()), 0) << args;
}

// Changes one knob of the simulated machine. A knob "fail.<call>" makes that call fail with the
// given value as its Win32 error code, and "fail.<call>.times" limits how many calls fail. Knobs
// that should hit the start must be set before start_desktop_monitor.
void set_knob(const std::string& name, std::int64_t value) {
  ASSERT_TRUE(sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    m.knobs[name] = value;
    return {};
  }));
}

// The thread that owns the monitor's window, 0 when there is none.
std::uint32_t monitor_thread() {
  for (const sim::WindowInfo& window : sim::top_level_windows())
    if (window.title == "VORN Desktop Monitor") return window.thread_id;
  return 0;
}

// The monitor's window, when one exists.
bool monitor_window_exists() {
  // Matches by prefix because the full class name ends in the id of the monitor's thread.
  for (const sim::WindowInfo& window : sim::top_level_windows())
    if (window.class_name.starts_with("VORN.DesktopMonitor.")) return true;
  return false;
}

// Gives each test a fresh machine, a manual clock for window time and its own channel. The monitor
// is a local of the test body, so its thread is stopped before these members go away.
class DesktopMonitorSim : public ::testing::Test {
 protected:
  // The window clock is replaced before a monitor can start, so its timers run on manual time from
  // the first tick. The records already captured are counted here, so that log_lines() can skip
  // them.
  DesktopMonitorSim() : root_(sim::default_machine()) {
    sim::set_window_clock(clock_);
    log_start_ = capture_.records("desktop-monitor", "desktop-state").size();
  }
  // Puts the steady clock back while clock_ still exists; the members are destroyed only after
  // this body has run.
  ~DesktopMonitorSim() override { sim::set_window_clock(core::steady_clock()); }

  // The next Desktop event on the channel, waiting up to five real seconds.
  std::optional<DesktopEvent> next_event() {
    // The limit is measured on the steady clock and not on clock_, whose time can jump far ahead
    // in an instant.
    auto message = receiver_.receive_until(core::steady_clock(), core::steady_clock().now() + 5s);
    if (!message) return std::nullopt;
    const auto* desktop = std::get_if<ControllerMessage::Desktop>(&message->value);
    // A message of another kind is consumed and gives the same empty result as a timeout, so a
    // comparison with an expected event fails in both cases.
    if (desktop == nullptr) return std::nullopt;
    return desktop->event;
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    const auto records = capture_.records("desktop-monitor", "desktop-state");
    for (std::size_t i = log_start_; i < records.size(); ++i) lines.push_back(records[i].message);
    return lines;
  }

  // Waits (real time, bounded) until the monitor's clock has stopped moving, i.e. the thread
  // sleeps without a timer.
  core::Duration settled_elapsed(core::TimePoint since) {
    // Samples the manual clock every 100 ms of real time. If it never comes to rest, the last
    // reading is returned after 50 rounds, about five seconds.
    core::Duration last = clock_.elapsed_since(since);
    for (int round = 0; round < 50; ++round) {
      std::this_thread::sleep_for(100ms);
      const core::Duration now = clock_.elapsed_since(since);
      // Equal readings count only from the fourth round on, so a thread that is slow to begin has
      // at least 400 ms to move the clock.
      if (now == last && round > 2) break;
      last = now;
    }
    return last;
  }

  test::ScopedRoot root_;
  test::ManualClock clock_;
  test::DiagnosticsCapture capture_;
  std::size_t log_start_ = 0;
  // Must stay declared before receiver_, which is a reference into this pair.
  std::pair<mapping::ControllerSender, core::Receiver<ControllerMessage>> channel_ =
      core::make_channel<ControllerMessage>();
  core::Receiver<ControllerMessage>& receiver_ = channel_.second;
};

TEST_F(DesktopMonitorSim, AStartOnAUsableDesktopPublishesCaptureAllowedAndSendsNothing) {
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  // The word is the revision times two plus one when capture is allowed, so 1 means revision 0
  // with capture allowed.
  EXPECT_EQ(monitor->word()->load(), 1u);
  const core::TimePoint started = clock_.now();
  EXPECT_EQ(settled_elapsed(started), core::Duration::zero());  // no recheck timer runs
  EXPECT_TRUE(monitor_window_exists());
  EXPECT_FALSE(receiver_.try_receive());
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(DesktopMonitorSim, TheWindowBelongsToTheNamedMonitorThread) {
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  // Two lookups have to agree: the title gives the thread id, and the class name built from that
  // id must lead to a window.
  const sim::Hwnd window =
      sim::find_top_level_window("VORN.DesktopMonitor." + std::to_string(monitor_thread()));
  ASSERT_NE(window, 0u);
  const auto info = sim::window_info(window);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "VORN Desktop Monitor");
  EXPECT_EQ(info->parent, 0u);
  EXPECT_FALSE(info->visible());
  // The simulated window's thread is a real Linux thread of this process, so its name can be read
  // from /proc. The kernel keeps at most 15 characters of a thread name; "vorn-desktop" has 12.
  std::ifstream comm("/proc/self/task/" + std::to_string(info->thread_id) + "/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(name, "vorn-desktop");

  // A close request leaves the window in place; the switch after it shows it was handled.
  simctl("window post " + sim::handle_text(window) + " WM_CLOSE");
  // Gives the switch an event time of its own, since a switch that repeats the last time raises
  // nothing.
  clock_.advance(1s);
  simctl("switch-desktop Default");
  EXPECT_EQ(next_event(), DesktopEvent::Switched);
  EXPECT_TRUE(sim::is_window(window));
}

TEST_F(DesktopMonitorSim, AStartElsewhereRechecksTenTimesAndThenSleeps) {
  sim::switch_desktop("Screensaver");
  // Taken before the start, because the first ticks may already have moved the clock by the time
  // the call returns.
  const core::TimePoint before = clock_.now();
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_EQ(monitor->word()->load(), 0u);
  // Ten ticks of 500 ms, then no timer is left to move the clock.
  EXPECT_EQ(settled_elapsed(before), 5000ms);
  // Ten ticks without success leave the word as it was: revision 0, capture not allowed.
  EXPECT_EQ(monitor->word()->load(), 0u);
  EXPECT_FALSE(receiver_.try_receive());
}

TEST_F(DesktopMonitorSim, TheFirstUsableTickSendsRecheckedAtRevisionZero) {
  // The desktop test fails at start and on the first tick, then finds "Default".
  set_knob("fail.GetUserObjectInformationW", 5);
  // Two failures cover the start and the first tick; the second tick is then the first to get an
  // answer.
  set_knob("fail.GetUserObjectInformationW.times", 2);
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  // Capture becomes allowed without a revision step, so the word goes from 0 to 1.
  EXPECT_EQ(next_event(), DesktopEvent::Rechecked);
  EXPECT_EQ(monitor->word()->load(), 1u);
  const std::string denied =
      "GetUserObjectInformationW(UOI_IO) failed: " + platform::SystemError::win32(5).to_display();
  // Each failed test logs its own error, hence the same line twice, and a tick that changes
  // nothing adds no line for the event.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{denied, denied,
                                                   "Rechecked: capture_allowed=true, revision=0"}));
}

TEST_F(DesktopMonitorSim, LockUnlockSuspendAndResumeReachTheControllerInOrder) {
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  // A plain reference into the monitor's word, so it is read only in the loop and not after the
  // handle is dropped.
  const auto& word = *monitor->word();
  // One command, the events it must send in order, and the word expected once they have arrived,
  // written as revision * 2 + allowed.
  struct Step {
    std::string command;
    std::vector<DesktopEvent> events;
    std::uint64_t word;
  };
  using E = DesktopEvent;
  // The first lock takes two steps: the switch to the secure desktop makes revision 1 and the lock
  // makes revision 2, so the word is 2 * 2 = 4. The switch back makes revision 3 with capture
  // allowed, 3 * 2 + 1 = 7. The unlock notification that follows changes nothing and sends
  // nothing. Suspend steps to revision 7, word 14, and resume only sets the low bit again, word
  // 15.
  const Step steps[] = {
      {"lock", {E::Switched, E::Locked}, 2 * 2},
      {"unlock", {E::Switched}, 3 * 2 + 1},  // "Default" comes back before the unlock
      {"lock", {E::Switched, E::Locked}, 5 * 2},
      // With a delay the unlock comes first and finds the secure desktop; the switch back
      // reports it.
      {"set session.unlock_desktop_delay_ms 300", {}, 5 * 2},
      {"unlock", {E::Switched}, 6 * 2 + 1},
      {"suspend", {E::Suspended}, 7 * 2},
      {"resume", {E::Resumed}, 7 * 2 + 1},
  };
  for (const Step& step : steps) {
    clock_.advance(1s);  // every notification at its own time
    simctl(step.command);
    for (DesktopEvent expected : step.events) EXPECT_EQ(next_event(), expected) << step.command;
    // Read as soon as the last event is received, so the monitor has to store the word before it
    // sends the event.
    EXPECT_EQ(word.load(), step.word) << step.command;
  }
  // Whatever the last commands still queued is applied before the stop wakes the thread.
  std::this_thread::sleep_for(300ms);
  // Assigning an error destroys the handle held in monitor, which stops the thread. After that
  // neither the channel nor the log can still grow, so both can be checked for completeness.
  monitor = std::unexpected(std::string());
  EXPECT_FALSE(receiver_.try_receive());
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "Switched: capture_allowed=false, revision=1",
                             "Locked: capture_allowed=false, revision=2",
                             "Switched: capture_allowed=true, revision=3",
                             "Switched: capture_allowed=false, revision=4",
                             "Locked: capture_allowed=false, revision=5",
                             "Switched: capture_allowed=true, revision=6",
                             "Suspended: capture_allowed=false, revision=7",
                             "Resumed: capture_allowed=true, revision=7",
                         }));
}

TEST_F(DesktopMonitorSim, AFailedRecheckTimerFailsTheStartAndReportsMonitorFailed) {
  // The start arms the recheck only on an unusable desktop; on "Default" SetTimer would not be
  // called and the knob would have no effect.
  sim::switch_desktop("Winlogon");
  set_knob("fail.SetTimer", 8);
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_FALSE(monitor);
  EXPECT_EQ(monitor.error(),
            "SetTimer(desktop recheck) failed: " + platform::SystemError::win32(8).to_display());
  // The failure is reported twice, as the error of the start and as an event on the channel.
  EXPECT_EQ(next_event(), DesktopEvent::MonitorFailed);
  EXPECT_FALSE(monitor_window_exists());
  // A failed start must also give back the session and power registrations, not only the window.
  const sim::DesktopSession session = sim::desktop_session();
  EXPECT_EQ(session.session_registrations, 0u);
  EXPECT_EQ(session.power_registrations, 0u);
  EXPECT_EQ(log_lines().back(), monitor.error());
}

// A simctl command and the event it must cause; no event means the monitor ignores the code.
struct CodeCase {
  const char* command;
  std::optional<DesktopEvent> event;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.command; }

class DesktopMonitorCodes : public DesktopMonitorSim,
                            public ::testing::WithParamInterface<CodeCase> {};

// Each command on a fresh monitor; a code that maps to nothing reaches the window and is
// ignored, which the Switched that follows it shows. (A command with an event shows itself;
// after one that leaves the desktop unusable, a recheck could come before that Switched.)
TEST_P(DesktopMonitorCodes, ReachTheMonitorAsTheirEvent) {
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  simctl(GetParam().command);
  if (GetParam().event) {
    EXPECT_EQ(next_event(), GetParam().event);
    return;
  }
  // Moves time on so that the switch counts as a new one. If the ignored code had sent an event,
  // that event would arrive first and fail the comparison.
  clock_.advance(1s);
  simctl("switch-desktop Default");
  EXPECT_EQ(next_event(), DesktopEvent::Switched);
}

INSTANTIATE_TEST_SUITE_P(Simctl, DesktopMonitorCodes,
                         ::testing::Values(CodeCase{"session-change 2", DesktopEvent::Locked},
                                           CodeCase{"session-change 16", std::nullopt},
                                           CodeCase{"session-change 9", std::nullopt},
                                           CodeCase{"power 4", DesktopEvent::Suspended},
                                           CodeCase{"power 10", std::nullopt},
                                           CodeCase{"switch-desktop 'Screen saver'",
                                                    DesktopEvent::Switched}),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores, so every
                           // other character is replaced: "power 4" becomes power_4. The results
                           // must stay distinct, or GoogleTest rejects the suite.
                           std::string name = param_info.param.command;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The call to fail, used as knob suffix and as test name, and the label its error text must begin
// with.
struct FailedStep {
  const char* call;
  const char* text;
};
void PrintTo(const FailedStep& step, std::ostream* out) { *out << step.call; }

class DesktopMonitorSetupFailure : public DesktopMonitorSim,
                                   public ::testing::WithParamInterface<FailedStep> {};

TEST_P(DesktopMonitorSetupFailure, EndsTheStartWithTheLabelledTextAndLeavesNothing) {
  // The code only has to be recognisable: the same 1400 must come back in the error text.
  set_knob(std::string("fail.") + GetParam().call, 1400);
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_FALSE(monitor);
  EXPECT_EQ(monitor.error(), std::string(GetParam().text) +
                                 " failed: " + platform::SystemError::win32(1400).to_display());
  // A failed CreateEventW ends the start without a message, so for that case the empty channel
  // below is the whole check. The string_view makes this a comparison of text and not of pointers.
  if (std::string_view(GetParam().call) != "CreateEventW") {
    EXPECT_EQ(next_event(), DesktopEvent::MonitorFailed);
  }
  EXPECT_FALSE(receiver_.try_receive());
  EXPECT_FALSE(monitor_window_exists());
  EXPECT_EQ(sim::desktop_session().session_registrations, 0u);
  EXPECT_EQ(sim::desktop_session().power_registrations, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DesktopMonitorSetupFailure,
    ::testing::Values(
        FailedStep{"CreateEventW", "CreateEventW(desktop monitor)"},
        FailedStep{"RegisterClassW", "RegisterClassW(desktop monitor)"},
        FailedStep{"CreateWindowExW", "CreateWindowExW(desktop monitor)"},
        FailedStep{"WTSRegisterSessionNotification", "WTSRegisterSessionNotification"},
        FailedStep{"RegisterSuspendResumeNotification", "RegisterSuspendResumeNotification"},
        FailedStep{"SetWinEventHook", "SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH)"}),
    [](const auto& param_info) { return std::string(param_info.param.call); });

TEST_F(DesktopMonitorSim, AFailedWaitEndsARunningMonitorWithCaptureForbidden) {
  // The wait belongs to the running thread and not to the setup, so the start still succeeds and
  // the failure can be seen only through the channel, the word and the log.
  set_knob("fail.MsgWaitForMultipleObjectsEx", 6);
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_EQ(next_event(), DesktopEvent::MonitorFailed);
  EXPECT_EQ(monitor->word()->load(), 2u);  // one revision step, capture not allowed
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{"MsgWaitForMultipleObjectsEx(desktop monitor) failed: " +
                                     platform::SystemError::win32(6).to_display()});
  // Nothing waits between the event and this check, so the window must be gone before
  // MonitorFailed is sent.
  EXPECT_FALSE(monitor_window_exists());
}

TEST_F(DesktopMonitorSim, DroppingTheHandleWakesTheThreadAndReleasesEverything) {
  auto monitor = start_desktop_monitor(channel_.first);
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_EQ(sim::desktop_session().session_registrations, 1u);
  EXPECT_EQ(sim::desktop_session().power_registrations, 1u);
  // Real time again: the thread sleeps without a timer here, and the limit shows that the drop
  // wakes it.
  const auto dropped_at = std::chrono::steady_clock::now();
  monitor = std::unexpected(std::string());
  EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, 1s);
  // Checked directly after the drop, which therefore has to wait until the thread has finished its
  // cleanup.
  EXPECT_FALSE(monitor_window_exists());
  EXPECT_EQ(sim::desktop_session().session_registrations, 0u);
  EXPECT_EQ(sim::desktop_session().power_registrations, 0u);
  EXPECT_FALSE(receiver_.try_receive());
  // The hook went: a desktop switch now reaches nobody and the thread is gone.
  sim::switch_desktop("Winlogon");
  EXPECT_FALSE(receiver_.try_receive());
}

}  // namespace
}  // namespace vorn::controller::desktop
