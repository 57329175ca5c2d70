// The launch broker against the simulated shell: elevation from VORN_SIM_ELEVATED, host
// windows of this process, and a planted schtasks.exe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <variant>

#include "fresh_session.h"
#include "platform/environment.h"
#include "sim/shell_windows.h"
#include "support/manual_clock.h"
#include "tray_host/launch_broker.h"
#include "tray_host/signals.h"

namespace vorn::tray_host {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotReady =
    "The elevated VORN tray did not become ready. Repair or reinstall VORN, then try again.";

// A clock that, at every pause of the broker, asks whether a tray starting now would count as
// unattended.
class ProbingClock final : public core::Clock {
 public:
  core::TimePoint now() override { return clock_.now(); }
  // Probes before the time moves on. A failed query counts like an unattended answer, so a count
  // of zero also proves that the queries worked.
  void sleep_for(core::Duration d) override {
    auto unattended = is_unattended_tray_start(false);
    if (!unattended || *unattended) ++unattended_while_waiting_;
    clock_.sleep_for(d);
  }
  // Passes straight through without a probe; only pauses made with sleep_for are counted.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  core::TimePoint deadline, const std::function<bool()>& done) override {
    return clock_.wait_until(lock, cv, deadline, done);
  }
  test::ManualClock clock_;
  int unattended_while_waiting_ = 0;
};

class LaunchBroker : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so what a test changes here would leak into the
  // next one. An unset variable is saved as nullopt and is unset again in TearDown.
  void SetUp() override {
    saved_root_ = platform::env_var("SystemRoot");
    saved_elevated_ = platform::env_var("VORN_SIM_ELEVATED");
  }
  void TearDown() override {
    platform::set_env_var("SystemRoot", saved_root_);
    platform::set_env_var("VORN_SIM_ELEVATED", saved_elevated_);
  }

  static void run_elevated(bool elevated) {
    platform::set_env_var("VORN_SIM_ELEVATED",
                          elevated ? std::optional<std::string>("1") : std::nullopt);
  }

  // A SystemRoot whose System32\schtasks.exe is the given shell script.
  void plant_task_program(const std::string& script) {
    // The process id keeps test processes that run in parallel apart. Tests of one process share
    // the directory and overwrite the script.
    const auto system32 = std::filesystem::path(::testing::TempDir()) /
                          ("systemroot-" + std::to_string(getpid())) / "System32";
    std::filesystem::create_directories(system32);
    const auto program = system32 / "schtasks.exe";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    // Without the execute bit the script could not be started as a program.
    chmod(program.c_str(), 0700);
    // SystemRoot names the parent, as the broker is expected to look below System32 itself.
    platform::set_env_var("SystemRoot", system32.parent_path().string());
  }

  // An unexpected success turns into a text that matches no expected message, so the comparison
  // fails instead of reading an absent error.
  static std::string error_of(const std::expected<UiLaunch, LaunchError>& launch) {
    return launch ? std::string("no error") : launch.error().message;
  }

  // Built before SetUp and destroyed after TearDown, so no named object of one test is met by the
  // next.
  test_support::FreshSession session_;
  test::ManualClock clock_;
  std::optional<std::string> saved_root_;
  std::optional<std::string> saved_elevated_;
};

// The messages queued at the window, read up to a sentinel posted after the call under test.
std::vector<std::uint32_t> messages_at(sim::ShellWindow& window) {
  constexpr std::uint32_t kSentinel = 0x8001;
  // Posted last, it marks the end of what the broker sent and keeps get_message from waiting on an
  // empty queue. With one open message the queue is {open, 0x8001} and the result is {open}.
  EXPECT_TRUE(sim::post_message(window.address(), {kSentinel, 0, 0}).has_value());
  std::vector<std::uint32_t> messages;
  for (;;) {
    auto message = window.get_message();
    if (!message || message->message == kSentinel) return messages;
    messages.push_back(message->message);
  }
}

// The window belongs to this process, so its elevation is the simulated one set just before.
TEST_F(LaunchBroker, AnElevatedHostWindowGetsExactlyOneOpenMessage) {
  run_elevated(true);
  auto window = sim::ShellWindow::create(kTrayHostWindowClass);
  ASSERT_TRUE(window.has_value());
  auto launch = open_ui_through_tray(true, clock_);
  ASSERT_TRUE(launch.has_value()) << launch.error().message;
  EXPECT_TRUE(std::holds_alternative<HandledElsewhere>(*launch));
  EXPECT_EQ(messages_at(*window), std::vector<std::uint32_t>{tray_open_message().value()});
}

TEST_F(LaunchBroker, WithoutAnOpenRequestTheHostWindowIsLeftAlone) {
  run_elevated(true);
  auto window = sim::ShellWindow::create(kTrayHostWindowClass);
  ASSERT_TRUE(window.has_value());
  auto launch = open_ui_through_tray(false, clock_);
  ASSERT_TRUE(launch.has_value()) << launch.error().message;
  EXPECT_TRUE(std::holds_alternative<HandledElsewhere>(*launch));
  EXPECT_TRUE(messages_at(*window).empty());
}

// The empty queue matters as much as the error: the request must not reach a host that lacks
// elevation.
TEST_F(LaunchBroker, ANonElevatedHostWindowIsNeverBypassed) {
  run_elevated(false);
  auto window = sim::ShellWindow::create(kTrayHostWindowClass);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(error_of(open_ui_through_tray(true, clock_)),
            "A non-elevated VORN tray is already running. Exit it from the tray menu, then open "
            "VORN again.");
  EXPECT_TRUE(messages_at(*window).empty());
}

TEST_F(LaunchBroker, ElevatedWithNoHostClaimsTheTrayMutexUntilTheGuardGoes) {
  run_elevated(true);
  auto launch = open_ui_through_tray(true, clock_);
  ASSERT_TRUE(launch.has_value()) << launch.error().message;
  ASSERT_TRUE(std::holds_alternative<HostHere>(*launch));
  // The outer value says that the attempt itself worked, the inner one whether the lock was
  // obtained.
  EXPECT_FALSE(acquire_tray_instance_mutex().value().has_value());
  // Replacing the HostHere alternative destroys the guard it holds, which releases the mutex.
  launch->emplace<HandledElsewhere>();
  EXPECT_TRUE(acquire_tray_instance_mutex().value().has_value());
}

TEST_F(LaunchBroker, AHostLockWithoutAWindowIsGivenUpAfterTenSecondsOfPolls) {
  run_elevated(true);
  // Held by the test to the end, so the broker meets a taken lock with no window behind it.
  auto held = acquire_tray_instance_mutex();
  ASSERT_TRUE(held.has_value() && held->has_value());
  const auto start = clock_.now();
  EXPECT_EQ(error_of(open_ui_through_tray(true, clock_)),
            "Another elevated VORN tray owns the host lock but did not become ready. Repair or "
            "reinstall VORN, then try again.");
  EXPECT_GE(clock_.elapsed_since(start), 10s);
  // Leaves room for one pause of 100 ms that runs past the deadline: 10.1 s still passes, 10.101 s
  // does not.
  EXPECT_LT(clock_.elapsed_since(start), 10s + 100ms + 1ms);
}

TEST_F(LaunchBroker, NotElevatedWithoutSystemRootFailsAndLeavesNoMarker) {
  run_elevated(false);
  platform::set_env_var("SystemRoot", std::nullopt);
  EXPECT_EQ(error_of(open_ui_through_tray(true, clock_)),
            "Windows did not provide the SystemRoot path.");
  // With no marker left, a tray started now counts as unattended. A failed query becomes false and
  // fails the check as well.
  EXPECT_EQ(is_unattended_tray_start(false).value_or(false), true);
}

TEST_F(LaunchBroker, AFailingTaskProgramGivesItsExitCode) {
  run_elevated(false);
  plant_task_program("exit 1");
  EXPECT_EQ(error_of(open_ui_through_tray(true, clock_)),
            "The registered VORN startup task failed with exit code 1. Repair or reinstall VORN.");
}

TEST_F(LaunchBroker, ATaskThatStartsNothingEndsAtTheReadinessDeadlineWithTheMarkerHeld) {
  run_elevated(false);
  // The script's exit code is that of `test`: 0 only when the first three arguments are /Run, /TN
  // and the task name. Other arguments would end in the exit code error instead of kNotReady.
  plant_task_program("test \"$1 $2 $3\" = '/Run /TN " + std::string(kTrayTaskName) + "'");
  ProbingClock clock;
  const auto start = clock.now();
  auto launch = open_ui_through_tray(true, clock);
  EXPECT_EQ(error_of(launch), kNotReady);
  EXPECT_GE(clock.clock_.elapsed_since(start), 10s);
  // Zero means that the marker was in place at each pause of the broker; the next check shows that
  // it is gone after the failure.
  EXPECT_EQ(clock.unattended_while_waiting_, 0);
  EXPECT_EQ(is_unattended_tray_start(false).value_or(false), true);
  // The fallback is the opposite of the expected answer, so a failed query cannot pass.
  EXPECT_EQ(is_unattended_tray_start(true).value_or(true), false);
}

}  // namespace
}  // namespace vorn::tray_host
