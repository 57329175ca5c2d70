/*
 * Shows, moves and dismisses the real flyout window against a simulated machine, and checks its
 * position, visibility, intro state and diagnostics. The fixture passes a UiContext with a handle
 * to the window, the test's thread as the UI thread and timers on a manual clock, so delayed work
 * runs when a test calls advance(). The cursor has to be placed before a show and before the
 * advance that runs a scheduled move, since each reads it at that moment. Most presses go straight
 * to dismiss_flyout; the last test sends one through the installed hook and the queue of posted
 * events.
 */
#include "ui/flyout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "quick_access/quick_access_window.h"
#include "sim/cursor.h"
#include "sim/input.h"
#include "sim/monitors.h"
#include "sim/window_placement.h"
#include "sim/windows.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"
#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"
#include "ui/host_window.h"
#include "ui/manual_ui_timers.h"

namespace vorn::ui {
namespace {

using std::chrono::milliseconds;
using test::DiagnosticsCapture;

// The real window on the offscreen platform (device pixel ratio 1) and UI timers on a manual
// clock. The simulated machine's cursor is the anchor: no tray host runs here.
class FlyoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = HostWindow::create();
    ASSERT_TRUE(created.has_value()) << created.error();
    host_.emplace(std::move(*created));
    // SetUp runs on the same thread as the test body, so its id is the right one for the UI
    // thread. The context only points at timers_, which therefore has to outlive it.
    context_ = UiContext{make_ui_shared({}), host_->handle(), std::this_thread::get_id(), &timers_};
  }
  // The cursor belongs to the simulated machine and not to the fixture, so without this the next
  // test would start from the last position.
  void TearDown() override { ASSERT_TRUE(sim::set_cursor_pos(0, 0).has_value()); }

  // The handle gives access only while host_ holds the window: do not call root() or window()
  // after host_.reset().
  quick_access::QuickAccessWindow& root() { return *host_->handle().upgrade(); }
  QQuickWindow& window() { return root().window(); }

  // Where the window belongs with the cursor at `cursor`: above the taskbar along the bottom of
  // the cursor's monitor, centred on the cursor.
  static QPoint above_taskbar(std::int32_t x, std::int32_t y) {
    auto info =
        sim::get_monitor_info(sim::monitor_from_point(x, y, sim::win32::kMonitorDefaultToNearest));
    EXPECT_TRUE(info.has_value());
    EXPECT_LT(info->work.bottom, info->monitor.bottom);  // the default machine's taskbar
    // The window is 384 wide and 544 high, with a gap of 8 to the taskbar. For the cursor at
    // (1000, 700), with a work area ending at 1392, this gives (808, 840). Nothing is clamped at
    // the sides, so tests keep the cursor at least half a width away from them.
    return {x - 384 / 2, info->work.bottom - 544 - 8};
  }

  // Declaration order matters: timers_ refers to clock_, and members are destroyed in reverse, so
  // the window goes before the timers and the timers before the clock.
  test::ManualClock clock_;
  ManualUiTimers timers_{clock_};
  std::optional<HostWindow> host_;
  UiContext context_;
};

TEST_F(FlyoutTest, APageChangeMovesTheWindowOnlyAfterItsHandlerReturned) {
  ASSERT_TRUE(sim::set_cursor_pos(1000, 700).has_value());
  // A position the placement would not choose, so an early move cannot go unnoticed.
  window().setPosition(5, 5);
  // A page handler: the page changes, the move is scheduled, the handler returns.
  root().set_active_page(quick_access::QuickAccessPage::Displays);
  schedule_flyout_reposition(context_);
  EXPECT_EQ(window().position(), QPoint(5, 5));

  timers_.advance(milliseconds(0));
  EXPECT_EQ(window().position(), above_taskbar(1000, 700));
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(FlyoutTest, ARepositionAfterTheWindowIsGoneDoesNothing) {
  schedule_flyout_reposition(context_);
  // Destroys the window while the move is still pending; the callback is left with a handle that
  // leads nowhere.
  host_.reset();
  timers_.advance(milliseconds(0));  // must not touch the released window
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(FlyoutTest, AShowPlacesActivatesAndMovesAgainOnceTheShowWasHandled) {
  DiagnosticsCapture capture;
  ASSERT_TRUE(sim::set_cursor_pos(1500, 900).has_value());
  show_flyout(context_, false);
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(window().position(), above_taskbar(1500, 900));
  EXPECT_FALSE(root().get_launch_intro_visible());
  const auto activation = capture.records("ui", "flyout-activate");
  ASSERT_EQ(activation.size(), 1u);
  EXPECT_EQ(activation[0].level, diagnostics::Level::Debug);
  EXPECT_EQ(activation[0].message, "attempt=immediate foreground=true");

  // The scheduled move follows the anchor as it is then.
  ASSERT_TRUE(sim::set_cursor_pos(900, 900).has_value());
  // One timer, the follow-up move: a show without the intro starts none of the step timers.
  ASSERT_EQ(timers_.pending(), 1u);
  timers_.advance(milliseconds(0));
  EXPECT_EQ(window().position(), above_taskbar(900, 900));
}

// Step n at 420 + (n - 1) * 122.5 ms, halves rounded up.
constexpr std::array<int, 17> kStepDelays{420,  543,  665,  788,  910,  1033, 1155, 1278, 1400,
                                          1523, 1645, 1768, 1890, 2013, 2135, 2258, 2380};

TEST_F(FlyoutTest, TheIntroStepsComeAtTheirDelaysAndTheOverlayGoesAt2660Ms) {
  // A leftover step, to prove that the show starts again from 0.
  root().set_launch_intro_step(9);
  show_flyout(context_, true);
  EXPECT_TRUE(root().get_launch_intro_visible());
  EXPECT_EQ(root().get_launch_intro_step(), 0);
  timers_.advance(milliseconds(0));  // the reposition

  int elapsed = 0;
  for (std::size_t i = 0; i < kStepDelays.size(); ++i) {
    // Stops one millisecond short of each step and then crosses it, so a step that is early or
    // late by 1 ms fails. The first round advances 419 and 1; the second 543 - 1 - 420 = 122 and
    // 1.
    timers_.advance(milliseconds(kStepDelays[i] - 1 - elapsed));
    EXPECT_EQ(root().get_launch_intro_step(), static_cast<int>(i)) << "before step " << i + 1;
    timers_.advance(milliseconds(1));
    EXPECT_EQ(root().get_launch_intro_step(), static_cast<int>(i) + 1) << "at step " << i + 1;
    elapsed = kStepDelays[i];
  }
  timers_.advance(milliseconds(2659 - elapsed));
  EXPECT_TRUE(root().get_launch_intro_visible());
  timers_.advance(milliseconds(1));
  EXPECT_FALSE(root().get_launch_intro_visible());
  EXPECT_EQ(root().get_launch_intro_step(), 17);
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(FlyoutTest, ASecondShowWithTheIntroLeavesTheFirstShowsTimersNothingToDo) {
  show_flyout(context_, true);
  // Step 5 is due at 910 ms and step 6 at 1033 ms, so the second show comes between them with
  // twelve steps and the hide still pending.
  timers_.advance(milliseconds(1000));
  EXPECT_EQ(root().get_launch_intro_step(), 5);

  show_flyout(context_, true);
  EXPECT_EQ(root().get_launch_intro_step(), 0);
  timers_.advance(milliseconds(419));  // the first show's steps 6 to 9 come and do nothing
  EXPECT_EQ(root().get_launch_intro_step(), 0);
  timers_.advance(milliseconds(1));
  EXPECT_EQ(root().get_launch_intro_step(), 1);
  timers_.advance(milliseconds(2659 - 420));  // past the first show's hide, at 1660
  EXPECT_TRUE(root().get_launch_intro_visible());
  timers_.advance(milliseconds(1));
  EXPECT_FALSE(root().get_launch_intro_visible());
}

TEST_F(FlyoutTest, AShowWithoutTheIntroLeavesARunningIntroAlone) {
  show_flyout(context_, true);
  // Past steps 1 and 2, at 420 and 543 ms. The 2060 ms further down complete the intro's 2660 ms,
  // counted from the first show.
  timers_.advance(milliseconds(600));
  EXPECT_EQ(root().get_launch_intro_step(), 2);

  show_flyout(context_, false);
  EXPECT_EQ(root().get_launch_intro_step(), 2);
  EXPECT_TRUE(root().get_launch_intro_visible());
  timers_.advance(milliseconds(2060));
  EXPECT_EQ(root().get_launch_intro_step(), 17);
  EXPECT_FALSE(root().get_launch_intro_visible());
}

TEST_F(FlyoutTest, AShowThatFailsLeavesNoOverlayAndStartsNoTimer) {
  DiagnosticsCapture capture;
  // The window goes again as soon as it is shown, as when the system refuses the show.
  const QMetaObject::Connection refuse =
      QObject::connect(&window(), &QWindow::visibleChanged, [this](bool visible) {
        if (visible) window().hide();
      });
  show_flyout(context_, true);
  QObject::disconnect(refuse);
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(root().get_launch_intro_visible());
  EXPECT_EQ(timers_.pending(), 0u);
  const auto failed = capture.records("ui", "flyout-show");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(failed[0].message, "the window could not be shown");
  EXPECT_TRUE(capture.records("ui", "flyout-activate").empty());
}

// An application window of the simulated machine at `rect`, as the user left it.
void open_application(sim::Rect rect, sim::ShowState show = sim::ShowState::Normal) {
  sim::SimulatedWindow wanted;
  wanted.rect = rect;
  auto window = sim::open_simulated_window(wanted);
  // An ASSERT returns from this helper only: the failure is recorded, but the calling test carries
  // on.
  ASSERT_TRUE(window.has_value());
  if (show != sim::ShowState::Normal) {
    ASSERT_TRUE(sim::set_show_state(*window, show).has_value());
  }
}

struct PressCase {
  const char* name;
  // Runs before the flyout is shown, so the flyout opens after these windows.
  std::function<void()> arrange;  // the windows besides the shell's
  // Where the press lands; on the flyout when none.
  std::optional<win32_flyout::ScreenPoint> at;
  bool hides;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class FlyoutPress : public FlyoutTest, public ::testing::WithParamInterface<PressCase> {
 protected:
  // Opened windows belong to the simulated machine and would otherwise stay for the next case.
  // This override replaces the base version, which is called by hand to put the cursor back.
  void TearDown() override {
    ASSERT_TRUE(sim::restart_simulated_applications().has_value());
    FlyoutTest::TearDown();
  }
};

TEST_P(FlyoutPress, HidesTheShownWindowOnlyOutsideItOnTheShellOrAFullScreenWindow) {
  DiagnosticsCapture capture;
  GetParam().arrange();
  ASSERT_TRUE(sim::set_cursor_pos(1000, 700).has_value());
  show_flyout(context_, false);
  ASSERT_TRUE(window().isVisible());
  // With the cursor at (1000, 700) the flyout starts at (808, 840), so this is (908, 940), well
  // inside it, while the cases' (200, 200) lies outside.
  const QPoint inside = window().position() + QPoint(100, 100);
  const win32_flyout::ScreenPoint at =
      GetParam().at.value_or(win32_flyout::ScreenPoint{inside.x(), inside.y()});

  dismiss_flyout(context_.window, context_.ui_thread, at);
  EXPECT_EQ(window().isVisible(), !GetParam().hides);
  const auto records = capture.records("ui", "flyout-dismiss");
  ASSERT_EQ(records.size(), GetParam().hides ? 1u : 0u);
  if (GetParam().hides) {
    EXPECT_EQ(records[0].message, "mouse pressed on desktop, taskbar, or fullscreen window");
  }
}

// The default machine: the desk (0,0)-(2560,1440) with its taskbar along the bottom 48 pixels,
// the laptop panel right of it with a secondary taskbar, the desktop behind everything.
INSTANTIATE_TEST_SUITE_P(
    Windows, FlyoutPress,
    ::testing::Values(
        PressCase{"on_the_flyout", [] {}, std::nullopt, false},
        PressCase{"on_the_desktop", [] {}, win32_flyout::ScreenPoint{200, 200}, true},
        PressCase{"on_the_taskbar", [] {}, win32_flyout::ScreenPoint{300, 1420}, true},
        PressCase{"on_the_secondary_taskbar", [] {}, win32_flyout::ScreenPoint{3000, 1795}, true},
        PressCase{"on_an_ordinary_window",
                  [] {
                    open_application({100, 100, 900, 700});
                  },
                  win32_flyout::ScreenPoint{200, 200}, false},
        PressCase{"on_a_maximised_window",
                  [] {
                    // The same rectangle and press as for the ordinary window: the show state
                    // alone turns the answer around.
                    open_application({100, 100, 900, 700}, sim::ShowState::Maximized);
                  },
                  win32_flyout::ScreenPoint{200, 200}, true},
        PressCase{"on_a_borderless_full_screen_window",
                  [] {
                    // The show state stays normal; covering the whole monitor, taskbar included,
                    // is what makes this window full screen.
                    open_application({0, 0, 2560, 1440});
                  },
                  win32_flyout::ScreenPoint{200, 200}, true}),
    [](const ::testing::TestParamInfo<PressCase>& case_info) { return case_info.param.name; });

TEST_F(FlyoutTest, APressWhileTheWindowIsHiddenChangesNothing) {
  DiagnosticsCapture capture;
  // The same point hides a shown flyout in the desktop case, so here only the window being hidden
  // can hold the dismissal back.
  dismiss_flyout(context_.window, context_.ui_thread, {200, 200});
  EXPECT_FALSE(window().isVisible());
  EXPECT_TRUE(capture.records("ui", "flyout-dismiss").empty());
}

TEST_F(FlyoutTest, ThePressesTheHookThreadSeesReachTheUiLoop) {
  // The loop is created so that posts have somewhere to go, but it is never run:
  // sendPostedEvents() below delivers them by hand. The hook is declared after the loop and so is
  // destroyed before it.
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  auto hook = install_ui_flyout_hook(context_.window);
  ASSERT_TRUE(hook.has_value()) << hook.error().to_display();
  show_flyout(context_, false);
  ASSERT_TRUE(window().isVisible());

  sim::physical_mouse_absolute(300, 1420);  // the taskbar
  sim::physical_mouse_button(sim::MouseButton::kLeft, true);
  EXPECT_TRUE(window().isVisible());  // the hook only posts
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(window().isVisible());
  // Releases the button so that the simulated mouse is not left with it held down.
  sim::physical_mouse_button(sim::MouseButton::kLeft, false);
}

}  // namespace
}  // namespace vorn::ui
