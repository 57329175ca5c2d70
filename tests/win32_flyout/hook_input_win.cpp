/*
 * Provides the hook tests' input through SendInput on the real desktop, and adds a test that joins
 * the hook to the classification of the clicked window. The hook only records points; the test
 * thread classifies them afterwards, while both test windows still exist.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "win32_flyout/hook_input.h"

namespace vorn::win32_flyout::test {

// Empty, since the desktop needs no setup; state_ stays null.
struct InputMachine::State {};

InputMachine::InputMachine() = default;
InputMachine::~InputMachine() = default;

namespace {

void send(const INPUT& input) {
  // SendInput returns the number of events it inserted, so anything but 1 is a failure. The
  // assertion leaves only this helper, and the calling test runs on.
  ASSERT_EQ(SendInput(1, const_cast<INPUT*>(&input), sizeof input), 1u);
}

}  // namespace

void move_to(ScreenPoint at) {
  // The virtual screen starts at negative coordinates when a monitor lies left of or above the
  // primary one.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Scales pixels to the 0 to 65535 range of absolute input: with left 0 and width 1920, x 200
  // becomes 200 * 65535 / 1919 = 6830. The long long factor keeps the product from overflowing an
  // int.
  input.mi.dx = static_cast<LONG>((at.x - left) * 65535LL / (width - 1));
  input.mi.dy = static_cast<LONG>((at.y - top) * 65535LL / (height - 1));
  // Without MOUSEEVENTF_VIRTUALDESK the range would span only the primary monitor.
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  send(input);
}

void button(Button which, bool down) {
  // Carries no position, so the event happens where the last move_to left the cursor.
  INPUT input{};
  input.type = INPUT_MOUSE;
  if (which == Button::Left)
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  else
    input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
  send(input);
}

namespace {

// A top-level popup window of the test's thread and of its own class.
class TestWindow {
 public:
  TestWindow(const wchar_t* class_name, ScreenRect rect, DWORD ex_style) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    (void)RegisterClassW(&window_class);
    // A failed registration is not checked above; if no window results, handle() is 0, which the
    // test asserts against.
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

TEST(FlyoutHookWinTest, PressesOnTheDesktopDismissAndPressesOnTheWindowDoNot) {
  const TestWindow flyout(L"VornFlyoutTestWindow", {100, 100, 484, 644}, WS_EX_TOPMOST);
  // Wine runs no Explorer desktop here: a window of the shell's background class stands in.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  // A 200 by 200 square in the top right corner, which on_desktop hits 20 pixels from both edges.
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
    button(Button::Left, true);
    button(Button::Left, false);
  }
  const std::vector<ScreenPoint> seen = presses.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(classify_clicked_window(flyout.handle(), seen[0]));
  EXPECT_TRUE(classify_clicked_window(flyout.handle(), seen[1]));
}

}  // namespace
}  // namespace vorn::win32_flyout::test
