/*
 * Checks how actions from the tray icon reach the window and the event loop. The sink and
 * post_tray_action queue an action for the loop, while handle_tray_action carries it out at once,
 * provided it is called on the context's UI thread. The window tests therefore call the handler
 * directly and need no running loop. The state they share is the context's pending-intro flag,
 * which the first show of the window uses up.
 */
#include "ui/tray_actions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <chrono>
#include <thread>

#include "quick_access/quick_access_window.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"
#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"
#include "ui/host_window.h"
#include "ui/manual_ui_timers.h"
#include "ui/ui_context.h"

namespace vorn::ui {
namespace {

using tray_host::TrayAction;
using vorn::test::DiagnosticsCapture;

// The thread id is stored as given, so a test can name another thread as the UI thread. The
// defaults give a context with neither window nor timers.
UiContext context_on(std::thread::id ui_thread, WindowHandle window = {},
                     UiTimers* timers = nullptr) {
  return UiContext{make_ui_shared({}), std::move(window), ui_thread, timers};
}

// The join makes the id readable here without a race. It differs from the caller's id, since both
// threads were alive at the same time.
std::thread::id other_thread_id() {
  std::thread::id id;
  std::thread([&] { id = std::this_thread::get_id(); }).join();
  return id;
}

TEST(TrayActionsTest, QuitFromTheIconEndsTheLoopWithoutAWindow) {
  DiagnosticsCapture capture;
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  // Should the quit be lost, the loop ends after ten seconds with code 99, an error.
  (*loop)->timers().start_single_shot(std::chrono::seconds(10), [] { QCoreApplication::exit(99); });
  tray_action_sink(context_on(std::this_thread::get_id()))(TrayAction::Quit);
  EXPECT_TRUE(capture.records("tray", "action").empty());  // runs on the loop, not in the sink
  // The queued Quit is delivered inside run() and also ends it, so the record can only be looked
  // for afterwards.
  ASSERT_TRUE((*loop)->run().has_value());
  const auto records = capture.records("tray", "action");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "quit");
  EXPECT_EQ(records[0].level, diagnostics::Level::Info);
}

TEST(TrayActionsTest, OffTheUiThreadAnActionDoesNothing) {
  DiagnosticsCapture capture;
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  // Names a finished thread as the UI thread, which puts the test's own thread on the wrong side
  // for both calls.
  const UiContext elsewhere = context_on(other_thread_id(), created->handle());
  handle_tray_action(elsewhere, TrayAction::Quit);
  handle_tray_action(elsewhere, TrayAction::Open);
  EXPECT_TRUE(capture.records("tray", "action").empty());
  EXPECT_FALSE(created->handle().upgrade()->window().isVisible());
}

TEST(TrayActionsTest, ToggleHidesAShownWindowAndOpenShowsItAnyway) {
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  test::ManualClock clock;
  ManualUiTimers timers(clock);
  const UiContext context = context_on(std::this_thread::get_id(), created->handle(), &timers);
  QQuickWindow& window = created->handle().upgrade()->window();

  // The window starts hidden, so the first Toggle shows it.
  handle_tray_action(context, TrayAction::Toggle);
  EXPECT_TRUE(window.isVisible());
  handle_tray_action(context, TrayAction::Open);
  EXPECT_TRUE(window.isVisible());
  handle_tray_action(context, TrayAction::Toggle);
  EXPECT_FALSE(window.isVisible());
  handle_tray_action(context, TrayAction::Open);
  EXPECT_TRUE(window.isVisible());
}

TEST(TrayActionsTest, ThePendingIntroPlaysOnTheFirstShowOnly) {
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  test::ManualClock clock;
  ManualUiTimers timers(clock);
  const UiContext context = context_on(std::this_thread::get_id(), created->handle(), &timers);
  quick_access::QuickAccessWindow& root = *created->handle().upgrade();
  ASSERT_TRUE(context.shared.launch_intro_pending->load());

  handle_tray_action(context, TrayAction::Toggle);
  EXPECT_TRUE(root.get_launch_intro_visible());
  EXPECT_FALSE(context.shared.launch_intro_pending->load());
  // Moves the manual clock past the end of the intro, without waiting in real time.
  timers.advance(std::chrono::milliseconds(2660));
  EXPECT_FALSE(root.get_launch_intro_visible());

  handle_tray_action(context, TrayAction::Toggle);  // hides
  // This second show finds the pending flag already cleared.
  handle_tray_action(context, TrayAction::Open);
  EXPECT_TRUE(root.window().isVisible());
  EXPECT_FALSE(root.get_launch_intro_visible());
}

TEST(TrayActionsTest, WithoutTheWindowTheIntroStaysPending) {
  const UiContext context = context_on(std::this_thread::get_id());
  // The empty handle yields no window, so the flag is left set and a later first show can still
  // play the intro.
  handle_tray_action(context, TrayAction::Open);
  EXPECT_TRUE(context.shared.launch_intro_pending->load());
}

TEST(TrayActionsTest, AnActionWithoutALoopIsLogged) {
  DiagnosticsCapture capture;
  // No EventLoop exists in this test, so the action cannot be queued and leaves a warning instead.
  post_tray_action(context_on(std::this_thread::get_id()), TrayAction::Toggle);
  const auto records = capture.records("tray", "action-dispatch");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(records[0].message, "the UI event loop is not running");
}

}  // namespace
}  // namespace vorn::ui
