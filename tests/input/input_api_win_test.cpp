// The input calls and the guard's hook against the system (Wine under Xvfb in the test runs).
// Low-level hooks run on their installing thread while it retrieves messages, so each test
// pumps its own queue until what it waits for has happened, within a generous bound.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input/guard_rules.h"
#include "input/input_api.h"
#include "input/input_guard.h"

namespace vorn::input {
namespace {

// Runs the real input calls and a live guard on the actual desktop, injecting mouse moves and a
// key press and checking what reaches the cursor or an older hook. The recording callbacks write
// to vectors owned by the tests through two global pointers, set before a recorder is installed
// and cleared after it is removed. Both recorder tests install theirs before the guard, because
// the newest low-level hook is called first and decides whether older ones see the event.
std::uintptr_t module() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)); }

// The condition is tested before each round, so one that already holds returns without pumping. A
// round waits at most 20 ms for new messages, so conditions that change without one, such as the
// cursor position, are still polled.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Raw input stops at the first test, so neither the guard nor a window gets it from this
      // loop. Other messages are offered to the guard first and dispatched only if it does not
      // take them.
      if (message.message == WM_INPUT ||
          handle_window_message(message.message, message.wParam, message.lParam))
        continue;
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// Pumps for a while with nothing to wait for, so that what would arrive has arrived.
void pump_a_while() {
  // The eleventh check ends it, after ten rounds: up to about 200 ms on a quiet queue, less when
  // messages cut the waits short.
  int rounds = 0;
  (void)pump_until([&] { return ++rounds > 10; });
}

struct SeenMove {
  DWORD flags;
  ULONG_PTR extra;
  POINT point;
};
std::vector<SeenMove>* g_seen = nullptr;

// Installed before the guard, so it sees what the guard lets through.
LRESULT CALLBACK record_hook(int code, WPARAM wparam, LPARAM lparam) {
  // Windows wants a negative code passed on unprocessed. The struct behind lparam is valid only
  // during the call, hence the copied fields.
  if (code >= 0 && g_seen != nullptr && wparam == WM_MOUSEMOVE) {
    const auto* data = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    g_seen->push_back({data->flags, data->dwExtraInfo, data->pt});
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

MouseInput absolute_move(Point to, std::uint64_t extra) {
  // The virtual screen's origin is negative when a monitor lies left of or above the primary one,
  // so it is passed along with the size.
  const Point scaled = encode_absolute(
      to, ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
      ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
  return {scaled.x, scaled.y, 0, 0xC001, extra};
}

HWND make_window(const RECT& rect) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = ::DefWindowProcW;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VORNInputGuardTest";
  ::RegisterClassW(&window_class);  // a second registration fails harmlessly
  return ::CreateWindowExW(WS_EX_TOOLWINDOW, L"VORNInputGuardTest", L"mirror",
                           WS_POPUP | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                           nullptr);
}

// A guard of the mirror `window` over (0,0)-(200,200), showing the pixels right of it.
std::expected<InputGuard, std::string> start_guard(HWND window) {
  // Both rectangles are 200 by 200, so a click is shifted and not scaled: (20,30) on the mirror
  // projects to (220,30).
  return InputGuard::start(reinterpret_cast<WindowHandle>(window), {0, 0, 200, 200},
                           {200, 0, 400, 200}, module());
}

TEST(SystemInput, BothHooksInstallAndUninstall) {
  InputApi& api = system_input_api();
  auto mouse = api.set_hook(HookKind::kMouse, module());
  ASSERT_TRUE(mouse.has_value()) << mouse.error().to_display();
  auto keyboard = api.set_hook(HookKind::kKeyboard, module());
  ASSERT_TRUE(keyboard.has_value()) << keyboard.error().to_display();
  EXPECT_TRUE(api.unhook(*keyboard).has_value());
  EXPECT_TRUE(api.unhook(*mouse).has_value());
  // The handle was released just above, so the second attempt has to come back as an error.
  EXPECT_FALSE(api.unhook(*mouse).has_value());
}

TEST(SystemInput, AnAbsoluteMoveLandsOnThePixel) {
  InputApi& api = system_input_api();
  // With two targets, a cursor that happens to rest on one of them still has to move for the
  // other.
  for (const Point target : {Point{100, 200}, Point{641, 357}}) {
    ASSERT_TRUE(api.send_input(absolute_move(target, 0)).has_value());
    POINT at{};
    ASSERT_TRUE(pump_until([&] {
      ::GetCursorPos(&at);
      // One pixel of slack absorbs the rounding of the scaled coordinates.
      return std::abs(at.x - target.x) <= 1 && std::abs(at.y - target.y) <= 1;
    })) << "the cursor stayed at "
        << at.x << "," << at.y;
    std::printf("absolute move to %d,%d landed at %ld,%ld\n", target.x, target.y, at.x, at.y);
  }
}

TEST(SystemInput, RawMouseInputRegistersAndRemoves) {
  HWND window = make_window({0, 0, 50, 50});
  ASSERT_NE(window, nullptr);
  InputApi& api = system_input_api();
  auto registered = api.register_raw_mouse(reinterpret_cast<WindowHandle>(window), kRideVInputSink);
  EXPECT_TRUE(registered.has_value()) << registered.error().to_display();
  // Windows accepts the remove flag only with a null target window, hence the 0.
  auto removed = api.register_raw_mouse(0, kRideVRemove);
  EXPECT_TRUE(removed.has_value()) << removed.error().to_display();
  ::DestroyWindow(window);
}

TEST(SystemInput, TheGuardKnowsItsOwnInjectedMoves) {
  std::vector<SeenMove> seen;
  g_seen = &seen;
  HHOOK recorder = ::SetWindowsHookExW(WH_MOUSE_LL, record_hook, ::GetModuleHandleW(nullptr), 0);
  ASSERT_NE(recorder, nullptr);
  HWND window = make_window({0, 0, 200, 200});
  ASSERT_NE(window, nullptr);
  {
    // The inner scope destroys the guard while its window and the recorder still exist.
    auto guard = start_guard(window);
    ASSERT_TRUE(guard.has_value()) << guard.error();
    // A click on the mirror: the capture injects a move and a left down with the token.
    ASSERT_TRUE(handle_window_message(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30)));
    ASSERT_TRUE(pump_until([&] {
      for (const SeenMove& move : seen)
        if ((move.extra >> 32) == kGuardTokenTag) return true;
      return false;
    }));
    SeenMove own{};
    for (const SeenMove& move : seen)
      if ((move.extra >> 32) == kGuardTokenTag) own = move;
    EXPECT_TRUE(own.flags & LLMHF_INJECTED);
    // The token is learned from the observed move; its upper half is the tag searched for above.
    const std::uint64_t token = own.extra;
    (void)release_capture(false);
    // Late events of the capture must arrive before the list is cleared, or a leftover move with
    // the token would fail the last check.
    pump_a_while();

    // Nobody captures now: the guard drops its own move and lets another guard's through.
    seen.clear();
    InputApi& api = system_input_api();
    ASSERT_TRUE(api.send_input(absolute_move({300, 100}, token)).has_value());
    // Flipping the lowest bit keeps the tag in the upper half, so this passes for another guard's
    // token. It is sent second: once it has been seen, the guard's own move would have been seen
    // too.
    ASSERT_TRUE(api.send_input(absolute_move({310, 110}, token ^ 1)).has_value());
    ASSERT_TRUE(pump_until([&] {
      for (const SeenMove& move : seen)
        if (move.extra == (token ^ 1)) return true;
      return false;
    }));
    for (const SeenMove& move : seen) EXPECT_NE(move.extra, token);
  }
  ::DestroyWindow(window);
  ::UnhookWindowsHookEx(recorder);
  // The vector is a local of this test, so the pointer must not outlive it.
  g_seen = nullptr;
}

std::vector<DWORD>* g_keys_down = nullptr;

LRESULT CALLBACK record_keys(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0 && g_keys_down != nullptr && wparam == WM_KEYDOWN)
    g_keys_down->push_back(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam)->vkCode);
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

std::uint64_t screenshot_sessions() {
  // The shared state is read under its mutex, and the count is copied out before the lock ends.
  std::lock_guard lock(input_guard_shared().mutex);
  return input_guard_shared().state.screenshot_pause_count;
}

TEST(SystemInput, PrintScreenStartsASessionAndPassesOn) {
  std::vector<DWORD> keys;
  g_keys_down = &keys;
  HHOOK recorder = ::SetWindowsHookExW(WH_KEYBOARD_LL, record_keys, ::GetModuleHandleW(nullptr), 0);
  ASSERT_NE(recorder, nullptr);
  HWND window = make_window({0, 0, 200, 200});
  ASSERT_NE(window, nullptr);
  {
    auto guard = start_guard(window);
    ASSERT_TRUE(guard.has_value()) << guard.error();
    INPUT press[2]{};
    press[0].type = press[1].type = INPUT_KEYBOARD;
    press[0].ki.wVk = press[1].ki.wVk = VK_SNAPSHOT;
    press[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(2, press, sizeof(INPUT)), 2u);
    // The recorder, installed first, runs after the guard: the key went on.
    EXPECT_TRUE(pump_until(
        [&] { return std::find(keys.begin(), keys.end(), DWORD{VK_SNAPSHOT}) != keys.end(); }));
    // The session is still counted after the key has gone by; pressing the key does not merely
    // blip the counter.
    EXPECT_EQ(screenshot_sessions(), 1u);
  }
  // Destroying the guard must bring the count back to zero, so that a session cannot outlive its
  // guard.
  EXPECT_EQ(screenshot_sessions(), 0u);
  ::DestroyWindow(window);
  ::UnhookWindowsHookEx(recorder);
  g_keys_down = nullptr;
}

}  // namespace
}  // namespace vorn::input
