// The hook thread on this build's window system: the simulated one on Linux, Wine's under the
// Windows build. Presses are injected as SendInput does.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/process_info.h"
#include "win32_flyout/flyout.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "sim/input.h"
#include "sim/scoped_root.h"
#endif

namespace vorn::win32_flyout {
namespace {

// The points the hook thread saw, in order; waited for with a bound.
class Presses {
 public:
  PressCallback callback() {
    return [this](ScreenPoint point) {
      const std::lock_guard lock(mutex_);
      points_.push_back(point);
      seen_.notify_all();
    };
  }
  std::vector<ScreenPoint> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    seen_.wait_for(lock, std::chrono::seconds(5), [&] { return points_.size() >= count; });
    return points_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<ScreenPoint> points_;
};

#ifdef _WIN32
void inject(DWORD flags, ScreenPoint at = {}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  if (flags & MOUSEEVENTF_MOVE) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    input.mi.dx = static_cast<LONG>((at.x - left) * 65535LL / (width - 1));
    input.mi.dy = static_cast<LONG>((at.y - top) * 65535LL / (height - 1));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  } else {
    input.mi.dwFlags = flags;
  }
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}
void move_to(ScreenPoint at) { inject(MOUSEEVENTF_MOVE, at); }
void left_down() { inject(MOUSEEVENTF_LEFTDOWN); }
void left_up() { inject(MOUSEEVENTF_LEFTUP); }
void right_down() { inject(MOUSEEVENTF_RIGHTDOWN); }
void right_up() { inject(MOUSEEVENTF_RIGHTUP); }
#else
void inject(sim::MouseInputData input) { ASSERT_TRUE(sim::send_mouse_input(input).has_value()); }
void move_to(ScreenPoint at) { inject(sim::absolute_move_to(at.x, at.y)); }
void button(sim::MouseButton which, bool down) {
  inject({0, 0, sim::button_data(which), sim::button_flags(which, down), 0});
}
void left_down() { button(sim::MouseButton::kLeft, true); }
void left_up() { button(sim::MouseButton::kLeft, false); }
void right_down() { button(sim::MouseButton::kRight, true); }
void right_up() { button(sim::MouseButton::kRight, false); }
#endif

class FlyoutHookTest : public ::testing::Test {
#ifndef _WIN32
 protected:
  sim::ScopedRoot root_;
#endif
};

TEST_F(FlyoutHookTest, ButtonPressesReachTheCallbackOnTheHookThreadAndMovesDoNot) {
  Presses presses;
  auto hook = install_flyout_hook(presses.callback());
  ASSERT_TRUE(hook.has_value()) << hook.error().message();
  EXPECT_NE(hook->thread_id(), platform::current_thread_id());

  move_to({300, 200});
  left_down();
  left_up();
  move_to({640, 480});
  right_down();
  right_up();

  const std::vector<ScreenPoint> seen = presses.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (ScreenPoint{300, 200}));
  EXPECT_EQ(seen[1], (ScreenPoint{640, 480}));
}

TEST_F(FlyoutHookTest, DroppingTheHookEndsItsThreadAndNoPressArrivesAfter) {
  Presses presses;
  {
    auto hook = install_flyout_hook(presses.callback());
    ASSERT_TRUE(hook.has_value()) << hook.error().message();
  }
#ifndef _WIN32
  EXPECT_EQ(sim::low_level_hook_count(), 0u);
#endif
  move_to({10, 10});
  left_down();
  left_up();
  EXPECT_TRUE(presses.wait_for(0).empty());
}

#ifdef _WIN32
// A top-level popup window of the test's thread and of its own class.
class TestWindow {
 public:
  TestWindow(const wchar_t* class_name, ScreenRect rect, DWORD ex_style) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    (void)RegisterClassW(&window_class);
    window_ = CreateWindowExW(ex_style | WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP | WS_VISIBLE,
                              rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~TestWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  NativeHandle handle() const { return reinterpret_cast<NativeHandle>(window_); }

 private:
  HWND window_ = nullptr;
};

TEST_F(FlyoutHookTest, PressesOnTheDesktopDismissAndPressesOnTheWindowDoNot) {
  const TestWindow flyout(L"VornFlyoutTestWindow", {100, 100, 484, 644}, WS_EX_TOPMOST);
  // Wine runs no Explorer desktop here: a window of the shell's background class stands in.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const TestWindow desktop(L"WorkerW", {width - 200, 0, width, 200}, 0);
  ASSERT_NE(flyout.handle(), 0u);
  ASSERT_NE(desktop.handle(), 0u);
  Presses presses;
  auto hook = install_flyout_hook(presses.callback());
  ASSERT_TRUE(hook.has_value()) << hook.error().message();

  const ScreenPoint on_window{200, 300};
  const ScreenPoint on_desktop{width - 20, 20};
  for (const ScreenPoint point : {on_window, on_desktop}) {
    move_to(point);
    left_down();
    left_up();
  }
  const std::vector<ScreenPoint> seen = presses.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(classify_clicked_window(flyout.handle(), seen[0]));
  EXPECT_TRUE(classify_clicked_window(flyout.handle(), seen[1]));
}
#endif

#ifndef _WIN32
TEST(FlyoutHookFailureTest, AFailedHookIsTheSystemErrorAndLeavesNoThread) {
  sim::Machine machine = sim::default_machine();
  machine.knobs["fail.SetWindowsHookExW(mouse)"] = 5;
  sim::ScopedRoot root(machine);
  Presses presses;
  auto hook = install_flyout_hook(presses.callback());
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error().code(), 5u);
  EXPECT_EQ(sim::low_level_hook_count(), 0u);
}
#endif

}  // namespace
}  // namespace vorn::win32_flyout
