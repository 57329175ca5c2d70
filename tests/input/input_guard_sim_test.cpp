// The guard on the simulated machine: guards on threads of their own pump a mirror window as
// the renderer's owner thread does; an observer thread's hook, installed first and so run
// last, sees what the guards let through, and its window on the source records what reaches
// it. The default machine: the desk (0,0)-(2560,1440) is the target, the laptop right of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/guard_rules.h"
#include "input/input_guard.h"
#include "sim/cursor.h"
#include "sim/input.h"
#include "sim/live_state.h"
#include "sim/windows.h"
#include "sim_guard_thread.h"
#include "support/eventually.h"
#include "support/scoped_root.h"

namespace vorn::input {
namespace {

using namespace testing_sim;

using namespace std::chrono_literals;

constexpr Rect kDesk{0, 0, 2560, 1440};
// Part of the laptop: not a monitor, so no navigation map can be built.
constexpr Rect kLaptopPart{2560, 0, 4480, 1080};
constexpr Rect kLaptop{2560, 0, 5440, 1800};
constexpr std::uint32_t kLeftDown = 0x201, kRightDown = 0x204, kRightUp = 0x205;

struct Seen {
  std::uint32_t message;
  sim::MouseHookData data;
  sim::CursorPoint cursor;  // where the cursor was when the event reached the observer
};

// What passed every guard, and what reached the observer's window on the laptop.
struct Observed {
  Waiter waiter;
  std::vector<Seen> events;
  std::vector<std::uint32_t> window_messages;
};
Observed* g_observed = nullptr;

std::int64_t observe_mouse(int, std::uint64_t message, const sim::MouseHookData& data) {
  const auto cursor = sim::get_cursor_pos().value_or(sim::CursorPoint{-1, -1});
  g_observed->waiter.change([&] {
    g_observed->events.push_back({static_cast<std::uint32_t>(message), data, cursor});
  });
  return 0;
}

std::int64_t observe_window(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                            std::int64_t lparam) {
  if (message >= 0x201 && message <= 0x20E)
    g_observed->waiter.change([&] { g_observed->window_messages.push_back(message); });
  return sim::def_window_proc(window, message, wparam, lparam);
}

class ObserverThread {
 public:
  explicit ObserverThread(const Rect& window_rect) {
    std::promise<void> started;
    thread_ = std::thread([&] {
      ensure_class("VORNObserverTest", observe_window);
      hook_ = sim::set_mouse_hook(observe_mouse).value_or(0);
      window_ = sim::create_window({0, "VORNObserverTest", "app", 0x90000000u, window_rect.left,
                                    window_rect.top, window_rect.right - window_rect.left,
                                    window_rect.bottom - window_rect.top, 0})
                    .value_or(0);
      thread_id_ = sim::get_window_thread_process_id(window_)->thread_id;
      started.set_value();
      sim::Msg message;
      while (sim::get_message(message, 0, 0, 0)) (void)sim::dispatch_message(message);
      (void)sim::unhook_windows_hook(hook_);
      (void)sim::destroy_window(window_);
    });
    started.get_future().wait();
  }
  ~ObserverThread() {
    (void)sim::post_message(window_, sim::win32::kWmQuit, 0, 0);
    thread_.join();
  }

 private:
  std::thread thread_;
  sim::HookHandle hook_ = 0;
  sim::Hwnd window_ = 0;
  std::uint32_t thread_id_ = 0;
};

class GuardOnTheSimulatedMachine : public testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(input_guard_shared().mutex);
      input_guard_shared().state = {};
    }
    g_observed = &observed_;
    observer_.emplace(kLaptop);
    hooks_before_ = sim::low_level_hook_count();
  }
  void TearDown() override {
    observer_.reset();
    g_observed = nullptr;
  }

  std::vector<Seen> injected() {
    std::lock_guard lock(observed_.waiter.mutex());
    std::vector<Seen> out;
    for (const Seen& seen : observed_.events)
      if (seen.data.flags & sim::win32::kLlmhfInjected) out.push_back(seen);
    return out;
  }
  void forget_observed() {
    observed_.waiter.change([&] {
      observed_.events.clear();
      observed_.window_messages.clear();
    });
  }
  bool wait_for_injected(std::size_t count) {
    return observed_.waiter.wait([&] {
      std::size_t n = 0;
      for (const Seen& seen : observed_.events)
        if (seen.data.flags & sim::win32::kLlmhfInjected) ++n;
      return n >= count;
    });
  }
  static bool wait_for_owner(WindowHandle owner) {
    return vorn::test::eventually(
        [owner] { return input_guard_shared().capture_owner.load() == owner; }, 20s);
  }
  // A physical left click on the mirror, at target-local (x, y).
  static void click_mirror(std::int32_t x, std::int32_t y) {
    press_on_mirror(x, y);
    sim::physical_mouse_button(sim::MouseButton::kLeft, false);
  }
  // Presses the left button on the mirror and lets the guard handle everything that caused.
  void capture_at(GuardThread& guard, std::int32_t x, std::int32_t y) {
    press_on_mirror(x, y);
    guard.run([] {});
    ASSERT_EQ(input_guard_shared().capture_owner.load(), guard.window());
    forget_observed();
  }
  static void press_on_mirror(std::int32_t x, std::int32_t y) {
    (void)sim::set_cursor_pos(kDesk.left + x, kDesk.top + y);
    sim::physical_mouse_button(sim::MouseButton::kLeft, true);
  }
  static sim::CursorPoint cursor() { return sim::get_cursor_pos().value_or(sim::CursorPoint{}); }

  test::ScopedRoot root_;
  Observed observed_;
  std::optional<ObserverThread> observer_;
  std::size_t hooks_before_ = 0;
};

// The projected point of target-local (x, y) on kLaptopPart (1920x1080 onto 2560x1440).
sim::CursorPoint projected(std::int32_t x, std::int32_t y) {
  return {kLaptopPart.left + x * 1919 / 2559, kLaptopPart.top + y * 1079 / 1439};
}

TEST_F(GuardOnTheSimulatedMachine, AClickOnTheMirrorCapturesAtTheProjectedPoint) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  click_mirror(1280, 720);
  ASSERT_TRUE(wait_for_injected(2));
  ASSERT_TRUE(wait_for_owner(guard.window()));

  const auto events = injected();
  EXPECT_EQ(events[0].message, 0x200u);
  EXPECT_EQ(events[1].message, 0x201u);
  EXPECT_EQ(events[0].data.extra_info >> 32, kGuardTokenTag);
  EXPECT_EQ(events[1].data.extra_info, events[0].data.extra_info);
  // Absolute coordinates come back to within a pixel of the projected point.
  const sim::CursorPoint at = projected(1280, 720);
  EXPECT_NEAR(events[1].data.x, at.x, 1);
  EXPECT_NEAR(events[1].data.y, at.y, 1);
  EXPECT_EQ(sim::raw_mouse_target(), guard.window());
  EXPECT_EQ(sim::get_clip_cursor().value(), (sim::Rect{2560, 0, 4480, 1080}));
}

TEST_F(GuardOnTheSimulatedMachine, RawMotionGivesOneInjectedMovePerPumpStep) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  capture_at(guard, 100, 100);
  // Three device reports within one pump step: the guard's hook drops each pointer move, the
  // raw messages wait in the queue, and the step ends with one flush.
  guard.run([] {
    for (int i = 0; i < 3; ++i) sim::physical_mouse({40, -10, 0, sim::win32::kMouseEventMove, 0});
  });
  ASSERT_TRUE(wait_for_injected(1));
  guard.run([] {});  // one more step with nothing pending
  const auto events = injected();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 0x200u);
  const sim::CursorPoint at = projected(220, 70);
  EXPECT_NEAR(events[0].data.x, at.x, 1);
  EXPECT_NEAR(events[0].data.y, at.y, 1);
}

TEST_F(GuardOnTheSimulatedMachine, APhysicalRightClickIsReplayedOnTheSourceOnly) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  capture_at(guard, 640, 360);
  sim::physical_mouse_button(sim::MouseButton::kRight, true);
  sim::physical_mouse_button(sim::MouseButton::kRight, false);
  guard.run([] {});
  ASSERT_TRUE(observed_.waiter.wait([&] {
    return std::count(observed_.window_messages.begin(), observed_.window_messages.end(),
                      kRightUp) >= 1;
  }));

  // A button's raw report carries no motion; the move it leaves pending goes to the same point.
  std::vector<Seen> events;
  for (const Seen& seen : injected())
    if (seen.message != 0x200) events.push_back(seen);
  ASSERT_EQ(events.size(), 2u);
  const sim::CursorPoint at = projected(640, 360);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(events[i].message, i == 0 ? kRightDown : kRightUp);
    EXPECT_NEAR(events[i].data.x, at.x, 1);
    EXPECT_NEAR(events[i].data.y, at.y, 1);
  }
  guard.run([] {});
  // Only the replayed pair reached the window under the projected point.
  std::lock_guard lock(observed_.waiter.mutex());
  std::vector<std::uint32_t> right;
  for (const std::uint32_t message : observed_.window_messages)
    if (message == kRightDown || message == kRightUp) right.push_back(message);
  EXPECT_EQ(right, (std::vector<std::uint32_t>{kRightDown, kRightUp}));
  for (const Seen& seen : observed_.events)
    EXPECT_TRUE(seen.data.flags & sim::win32::kLlmhfInjected) << seen.message;
}

TEST_F(GuardOnTheSimulatedMachine, ReleasingWithTheLeftButtonHeldLiftsItBeforeTheCursorReturns) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  capture_at(guard, 1000, 500);  // held: no up follows

  testing::internal::CaptureStderr();
  guard.run([] { (void)release_capture(true); });
  const std::string warnings = testing::internal::GetCapturedStderr();
  const auto events = injected();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 0x202u);
  const sim::CursorPoint at = projected(1000, 500);
  EXPECT_NEAR(events[0].cursor.x, at.x, 1);  // still on the source when the button went up
  EXPECT_EQ(cursor(), (sim::CursorPoint{1000, 500}));
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);
  EXPECT_EQ(sim::raw_mouse_target(), 0u);
  EXPECT_EQ(warnings, "");
}

TEST_F(GuardOnTheSimulatedMachine, ForeignInjectedInputPassesAndEndsTheCapture) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  capture_at(guard, 10, 10);

  testing::internal::CaptureStderr();
  const sim::CursorPoint before = cursor();
  // A right click: a left one could reach the mirror once the cursor is back and capture again.
  ASSERT_TRUE(sim::send_mouse_input({0, 0, 0, sim::win32::kMouseEventRightDown, 0}).has_value());
  ASSERT_TRUE(wait_for_owner(0));
  guard.run([] {});
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings, "warning: input capture released after foreign injected mouse input\n");
  // The foreign click passed every guard; the release's own button-up may overtake it.
  const auto events = injected();
  const auto foreign = std::find_if(events.begin(), events.end(),
                                    [](const Seen& seen) { return seen.data.extra_info == 0; });
  ASSERT_NE(foreign, events.end());
  EXPECT_EQ(foreign->message, kRightDown);
  EXPECT_EQ(foreign->data.x, before.x);
}

TEST_F(GuardOnTheSimulatedMachine, AnotherGuardsCaptureReleasesTheFirstSilently) {
  GuardThread first(kDesk, kLaptopPart);
  GuardThread second({4480, 1080, 5440, 1800}, {2560, 1080, 3520, 1800});
  ASSERT_TRUE(first.started()) << first.error();
  ASSERT_TRUE(second.started()) << second.error();
  capture_at(first, 10, 10);
  const std::uint64_t generation = input_guard_shared().capture_generation.load();

  testing::internal::CaptureStderr();
  // A click on the second mirror (physical ones are replayed while the first captures).
  ASSERT_TRUE(sim::post_message(second.window(), kLeftDown, 1, (50 << 16) | 60).has_value());
  ASSERT_TRUE(wait_for_owner(second.window()));
  first.run([] {});
  second.run([] {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(input_guard_shared().capture_generation.load(), generation + 1);
  EXPECT_EQ(sim::raw_mouse_target(), second.window());
  EXPECT_EQ(sim::get_clip_cursor().value(), (sim::Rect{2560, 1080, 3520, 1800}));
}

struct EndingCase {
  const char* name;
  std::function<void(GuardThread&)> provoke;
  const char* warning;
};
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class CaptureEnding : public GuardOnTheSimulatedMachine,
                      public testing::WithParamInterface<EndingCase> {};

TEST_P(CaptureEnding, EndsWithItsWarning) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  capture_at(guard, 300, 300);
  testing::internal::CaptureStderr();
  GetParam().provoke(guard);
  const bool ended = wait_for_owner(0);
  guard.run([] {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().warning);
  EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureEnding,
    testing::Values(
        EndingCase{"uipi_rejects_the_next_injection",
                   [](GuardThread&) {
                     set_knob("input.uipi_reject", 1);
                     sim::physical_mouse({5, 5, 0, sim::win32::kMouseEventMove, 0});
                   },
                   "warning: input capture released because SendInput was rejected (possibly "
                   "UIPI)\n"},
        EndingCase{"absolute_raw_input",
                   [](GuardThread&) { sim::physical_mouse_absolute(3000, 500); },
                   "warning: absolute mouse/touch/pen input is not supported during capture\n"}));

TEST_F(GuardOnTheSimulatedMachine, ItsOwnTokenIsDroppedOnMovesWhileNobodyCaptures) {
  GuardThread guard(kDesk, kLaptopPart);
  ASSERT_TRUE(guard.started()) << guard.error();
  press_on_mirror(1280, 720);
  guard.run([] {});
  ASSERT_TRUE(wait_for_injected(1));
  const std::uint64_t token = injected()[0].data.extra_info;
  auto inject_move_to = [&](std::int32_t x, std::int32_t y, std::uint64_t extra) {
    const Point scaled = encode_absolute({x, y}, 0, 0, 5440, 1800);
    ASSERT_TRUE(
        sim::send_mouse_input({scaled.x, scaled.y, 0,
                               sim::win32::kMouseEventMove | sim::win32::kMouseEventAbsolute |
                                   sim::win32::kMouseEventVirtualDesk,
                               extra})
            .has_value());
  };
  // Captured: the token's move passes.
  inject_move_to(3000, 300, token);
  EXPECT_NEAR(cursor().x, 3000, 1);

  guard.run([] { (void)release_capture(true); });
  ASSERT_EQ(input_guard_shared().capture_owner.load(), 0u);
  const sim::CursorPoint returned = cursor();
  inject_move_to(3500, 400, token);
  EXPECT_EQ(cursor(), returned);
  inject_move_to(3500, 400, token ^ 1);  // another guard's
  EXPECT_NEAR(cursor().x, 3500, 1);
  EXPECT_NEAR(cursor().y, 400, 1);
}

TEST_F(GuardOnTheSimulatedMachine, StartFailsOnAnEmptyRectangleWithNothingHooked) {
  GuardThread guard({100, 0, 100, 1080}, kLaptopPart);
  EXPECT_EQ(guard.error(), "invalid rectangle extent 100..100");
  GuardThread flat(kDesk, {2560, 7, 4480, 7});
  EXPECT_EQ(flat.error(), "invalid rectangle extent 7..7");
  EXPECT_EQ(sim::low_level_hook_count(), hooks_before_);
}

TEST_F(GuardOnTheSimulatedMachine, AFailingKeyboardHookTakesTheMouseHookAway) {
  set_knob("fail.SetWindowsHookExW(keyboard)", 5);
  GuardThread guard(kDesk, kLaptopPart);
  EXPECT_FALSE(guard.started());
  EXPECT_EQ(guard.error().rfind("SetWindowsHookExW(keyboard) failed: ", 0), 0u) << guard.error();
  EXPECT_EQ(sim::low_level_hook_count(), hooks_before_);
}

// The laptop is a monitor: a mirror of it over the desk leaves the laptop the one allowed.
using GuardWithAMap = GuardOnTheSimulatedMachine;

TEST_F(GuardWithAMap, AMoveOntoTheTargetIsDroppedAndTheCursorStaysWhereItCameFrom) {
  // Another program's clip: the guard sets none of its own, so only its hook stands guard.
  ASSERT_TRUE(sim::clip_cursor(sim::Rect{0, 0, 5440, 1799}).has_value());
  GuardThread guard(kDesk, kLaptop);
  ASSERT_TRUE(guard.started()) << guard.error();
  {
    std::lock_guard lock(input_guard_shared().mutex);
    ASSERT_NE(input_guard_shared().state.navigation_map, nullptr);
  }
  (void)sim::set_cursor_pos(2600, 500);
  sim::physical_mouse({-100, 20, 0, sim::win32::kMouseEventMove, 0});
  EXPECT_EQ(cursor(), (sim::CursorPoint{2560, 520}));
  // A click on the mirror is never reached, so no capture.
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);
}

TEST_F(GuardWithAMap, DropLeavesNoRegistrationNoHooksAndTheClipRestored) {
  {
    GuardThread guard(kDesk, kLaptop);
    ASSERT_TRUE(guard.started()) << guard.error();
    EXPECT_EQ(sim::get_clip_cursor().value(), (sim::Rect{2560, 0, 5440, 1800}));
    EXPECT_EQ(sim::low_level_hook_count(), hooks_before_ + 2);
  }
  EXPECT_EQ(sim::low_level_hook_count(), hooks_before_);
  EXPECT_EQ(sim::get_clip_cursor().value(), (sim::Rect{0, 0, 5440, 1800}));
  std::lock_guard lock(input_guard_shared().mutex);
  EXPECT_TRUE(input_guard_shared().state.registrations.empty());
  EXPECT_EQ(input_guard_shared().state.navigation_map, nullptr);
}

}  // namespace
}  // namespace vorn::input
