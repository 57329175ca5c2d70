/*
 * Drives simulated mouse and keyboard input, from this process and through simctl, and checks who
 * gets to see it and where the cursor ends up. An event passes the hooks from newest to oldest,
 * and a hook that returns nonzero stops it before the cursor moves; raw input is delivered
 * regardless. The hooks are plain function pointers, so they report through globals that each test
 * must reset before installing them. Hooks that belong to another thread are run by a helper that
 * keeps a message loop going for as long as it lives.
 */
#include "sim/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/cursor.h"
#include "sim/live_state.h"
#include "sim/windows.h"
#include "simctl.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

using testing_simctl::simctl;

// What the test's hooks saw, in the order they ran.
std::vector<std::string>* g_calls = nullptr;
// Lets a test switch second_hook from passing events to dropping them while it stays installed;
// SetUp turns it off again.
bool g_second_drops = false;

// Records message, point and flags, and returns 0 so that the event goes on.
std::int64_t first_hook(int, std::uint64_t message, const MouseHookData& data) {
  g_calls->push_back("first " + std::to_string(message) + " " + std::to_string(data.x) + "," +
                     std::to_string(data.y) + " " + std::to_string(data.flags));
  return 0;
}
// A return of 1 ends the event here, so first_hook, installed earlier, does not run for it.
std::int64_t second_hook(int, std::uint64_t message, const MouseHookData&) {
  g_calls->push_back("second " + std::to_string(message));
  return g_second_drops ? 1 : 0;
}

class InputSystem : public testing::Test {
 protected:
  void SetUp() override {
    // The hooks write through this pointer without checking it, so it is set before they are
    // installed and cleared only after both are removed.
    g_calls = &calls_;
    g_second_drops = false;
    first_ = set_mouse_hook(first_hook).value();
    second_ = set_mouse_hook(second_hook).value();
  }
  void TearDown() override {
    (void)unhook_windows_hook(second_);
    (void)unhook_windows_hook(first_);
    g_calls = nullptr;
  }
  // As a member, the root exists before SetUp installs the hooks and is still there when TearDown
  // removes them.
  test::ScopedRoot root_;
  std::vector<std::string> calls_;
  HookHandle first_ = 0, second_ = 0;
};

TEST_F(InputSystem, TheNewestHookRunsFirstAndADropEndsTheEvent) {
  ASSERT_TRUE(set_cursor_pos(100, 100).has_value());
  physical_mouse({5, 7, 0, win32::kMouseEventMove, 0});
  // 512 is the mouse move message. The hook is given the point the move leads to, 100+5 and 100+7,
  // and the final 0 says the event was not injected.
  EXPECT_EQ(calls_, (std::vector<std::string>{"second 512", "first 512 105,107 0"}));
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{105, 107}));

  calls_.clear();
  g_second_drops = true;
  physical_mouse({5, 7, 0, win32::kMouseEventMove, 0});
  EXPECT_EQ(calls_, (std::vector<std::string>{"second 512"}));
  // A passed event would have moved the cursor on to 110,114; the drop leaves it where the first
  // move put it.
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{105, 107}));
  EXPECT_FALSE(unhook_windows_hook(0xDEAD).has_value());
}

TEST_F(InputSystem, InjectedInputIsMarkedAndLandsOnThePixel) {
  MouseInputData move = absolute_move_to(3001, 777);
  move.extra_info = 42;
  ASSERT_TRUE(send_mouse_input(move).has_value());
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{3001, 777}));
  // The last number is the flags field, where 1 marks injected input; the physical moves above
  // show 0.
  EXPECT_EQ(calls_.back(), "first 512 3001,777 1");

  ASSERT_TRUE(modify_machine([](Machine& m) -> std::expected<void, SimError> {
                m.knobs["input.uipi_reject"] = 1;
                return {};
              }).has_value());
  calls_.clear();
  auto refused = send_mouse_input(absolute_move_to(10, 10));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), win32::kErrorAccessDenied);
  // The refusal comes before the hooks run, so a rejected injection leaves no trace in their
  // record.
  EXPECT_TRUE(calls_.empty());
}

std::int64_t no_procedure(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                          std::int64_t lparam) {
  return def_window_proc(window, message, wparam, lparam);
}

TEST_F(InputSystem, RawInputGoesToTheSinkEvenWhenAHookDropsTheEvent) {
  (void)register_class("VORNInputSimTest", no_procedure);
  const Hwnd window = create_window({0, "VORNInputSimTest", "sink",
                                     win32::kWsPopup | win32::kWsVisible, 100, 50, 200, 100, 0})
                          .value();
  // With the input sink flag the window receives raw input without having to be in the foreground.
  ASSERT_TRUE(register_raw_mouse(window, win32::kRidevInputSink).has_value());
  g_second_drops = true;
  physical_mouse({-3, 4, 0, win32::kMouseEventMove, 0});
  physical_mouse_absolute(2000, 900);

  std::vector<RawMouseData> raw;
  // Empties the queue; anything other than raw input in it fails the test.
  while (auto message = peek_message(window, 0, 0, win32::kPmRemove)) {
    ASSERT_EQ(message->message, win32::kWmInput);
    RawMouseData data;
    ASSERT_EQ(get_raw_input_data(message->lparam, data), 48u);
    raw.push_back(data);
  }
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0].flags, 0);
  // A relative move is reported as the distance that was sent, not as a cursor position. The
  // absolute one is told apart by its flag.
  EXPECT_EQ(raw[0].last_x, -3);
  EXPECT_EQ(raw[0].last_y, 4);
  EXPECT_EQ(raw[1].flags, win32::kMouseMoveAbsolute);
  RawMouseData ignored;
  // A successful read returns the size, 48; a handle that names no input returns all bits set.
  EXPECT_EQ(get_raw_input_data(12345, ignored), 0xFFFFFFFFu);

  // Removing takes no window; the last registration wins.
  EXPECT_FALSE(register_raw_mouse(window, win32::kRidevRemove).has_value());
  ASSERT_TRUE(register_raw_mouse(0, win32::kRidevRemove).has_value());
  EXPECT_EQ(raw_mouse_target(), 0u);
  (void)destroy_window(window);
}

TEST_F(InputSystem, AButtonReachesTheWindowUnderTheCursorInClientCoordinates) {
  (void)register_class("VORNInputSimTest", no_procedure);
  const Hwnd window = create_window({0, "VORNInputSimTest", "target",
                                     win32::kWsPopup | win32::kWsVisible, 100, 50, 200, 100, 0})
                          .value();
  // The window covers 200 by 100 pixels from 100,50, so 130,70 lies inside it.
  ASSERT_TRUE(set_cursor_pos(130, 70).has_value());
  physical_mouse_button(MouseButton::kRight, true);
  // The high bit means the button is down now. The cast is needed because the state is a signed
  // 16-bit value, in which 0x8000 is negative.
  EXPECT_EQ(get_async_key_state(win32::kVkRButton), static_cast<std::int16_t>(0x8000));
  physical_mouse_button(MouseButton::kRight, false);
  EXPECT_EQ(get_async_key_state(win32::kVkRButton), 0);

  auto down = peek_message(window, 0, 0, win32::kPmRemove);
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(down->message, win32::kWmRButtonDown);
  EXPECT_EQ(down->wparam, 0x2u);  // MK_RBUTTON
  // The low word holds x and the high word y, both counted from the window's corner: 130-100=30
  // and 70-50=20.
  EXPECT_EQ(down->lparam, (20 << 16) | 30);
  auto up = peek_message(window, 0, 0, win32::kPmRemove);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->message, win32::kWmRButtonUp);
  (void)destroy_window(window);
}

// A thread that installs a hook and retrieves messages until the end of its scope.
class HookThread {
 public:
  // Returns only once the hook is installed and the window exists, so a test can raise input
  // straight away.
  explicit HookThread(std::function<HookHandle()> install)
      : thread_([this, install] {
          // Installing on this thread makes it the one that has to retrieve messages for the hook
          // to run.
          const HookHandle hook = install();
          (void)register_class("VORNInputSimTest", no_procedure);
          // Never shown; it gives the destructor a handle to post the quit message to.
          const Hwnd window =
              create_window({0, "VORNInputSimTest", "hooks", win32::kWsPopup, 0, 0, 10, 10, 0})
                  .value();
          ready_.set_value(window);
          Msg message;
          // The empty body is enough: waiting in get_message is what lets the hook run, and the
          // quit message makes it return false.
          while (get_message(message, 0, 0, 0)) {
          }
          (void)unhook_windows_hook(hook);
          (void)destroy_window(window);
        }) {
    window_ = ready_.get_future().get();
  }
  ~HookThread() {
    (void)post_message(window_, win32::kWmQuit, 0, 0);
    // After the join the hook is removed and the window destroyed, so nothing of this thread
    // reaches into later tests.
    thread_.join();
  }
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;

 private:
  std::promise<Hwnd> ready_;
  Hwnd window_ = 0;
  // Must stay the last member: the thread starts as soon as it is constructed and uses ready_,
  // which has to be built by then.
  std::thread thread_;
};

TEST_F(InputSystem, AHookOfAnotherThreadRunsWhileThatThreadWaitsForMessages) {
  HookThread other([] {
    // The plus turns the lambda into a plain function pointer, which rules out captures; hence the
    // globals.
    return set_mouse_hook(+[](int, std::uint64_t, const MouseHookData&) -> std::int64_t {
             g_calls->push_back("other");
             return 1;
           })
        .value();
  });
  ASSERT_TRUE(set_cursor_pos(10, 10).has_value());
  physical_mouse({1, 1, 0, win32::kMouseEventMove, 0});
  // This hook is the newest of three, so its drop keeps both fixture hooks from running. The
  // record is read without a lock, which relies on physical_mouse returning after the hook has.
  EXPECT_EQ(calls_, (std::vector<std::string>{"other"}));
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{10, 10}));
}

// What the keyboard hook of the test's hook thread saw, under its mutex.
std::mutex g_keys_mutex;
std::vector<std::string> g_keys;
// Time stamp of the latest key event, written under the same mutex as the keys.
std::uint32_t g_key_time = 0;

TEST(KeyboardHooks, KeysAnotherProcessRaisesRunTheHooksOfThisOneOnTheirThread) {
  test::ScopedRoot root;
  g_keys.clear();
  HookThread hooks([] {
    return set_keyboard_hook(+[](int, std::uint64_t message, const KeyboardHookData& data) {
             std::lock_guard lock(g_keys_mutex);
             g_keys.push_back(std::to_string(message) + " " + std::to_string(data.vk_code) + " " +
                              std::to_string(data.flags));
             g_key_time = data.time;
             return std::int64_t{0};
           })
        .value();
  });
  const std::uint32_t before = input_tick();
  EXPECT_EQ(simctl("key press print-screen"), "");
  const std::uint32_t after = input_tick();
  // Declared after the hook thread, so it is released before that thread is joined. Held across
  // the join, it could block a hook that waits for it, and the join would never end.
  std::lock_guard lock(g_keys_mutex);
  // Each entry is message, key code and flags: 256 is key down, 257 key up, 44 print screen, and
  // 128 marks a release.
  EXPECT_EQ(g_keys, (std::vector<std::string>{"256 44 0", "257 44 128"}));
  EXPECT_LE(before, g_key_time);
  EXPECT_LE(g_key_time, after);
}

// What the mouse hook of the test's hook thread saw, under the keys' mutex.
std::vector<std::string> g_presses;

TEST(MouseHooks, PressesAnotherProcessRaisesRunTheHooksOfThisOneWithTheirPointAndExtra) {
  test::ScopedRoot root;
  g_presses.clear();
  HookThread hooks([] {
    return set_mouse_hook(+[](int, std::uint64_t message, const MouseHookData& data) {
             std::lock_guard lock(g_keys_mutex);
             // Moves are let through unrecorded, so the list holds button events only.
             if (message != win32::kWmMouseMove)
               g_presses.push_back(std::to_string(message) + " " + std::to_string(data.x) + "," +
                                   std::to_string(data.y) + " " + std::to_string(data.mouse_data) +
                                   " " + std::to_string(data.flags) + " " +
                                   std::to_string(data.extra_info));
             // The right button stops here, as a hook that takes it.
             return std::int64_t{message == win32::kWmRButtonDown ? 1 : 0};
           })
        .value();
  });
  EXPECT_EQ(simctl("press 300 -20"), "");  // held to the screen's top edge
  EXPECT_EQ(simctl("press 1200 700 x2"), "");
  // Names no point, so it happens where the previous press left the cursor, at 1200,700.
  EXPECT_EQ(simctl("inject down right --extra 77"), "");
  EXPECT_EQ(simctl("press 5 5 thumb"),
            "vorn_simctl: buttons are left, right, middle, x1 and x2: thumb\n");
  std::lock_guard lock(g_keys_mutex);
  // Entries read message, point, mouse data, flags, extra. The second extra button sits in the
  // high word of the mouse data, 2*65536=131072; only the injected press has flag 1 and its extra
  // value 77. The refused thumb press adds nothing.
  EXPECT_EQ(g_presses, (std::vector<std::string>{
                           "513 300,0 0 0 0", "514 300,0 0 0 0", "523 1200,700 131072 0 0",
                           "524 1200,700 131072 0 0", "516 1200,700 0 1 77"}));
}

TEST(InputCommands, DriveTheCursorFromOutside) {
  test::ScopedRoot root;
  ASSERT_TRUE(set_cursor_pos(100, 100).has_value());
  EXPECT_EQ(simctl("mouse move 10 -5"), "");
  // The command ran in another process, yet this one reads the new position: 100+10 and 100-5.
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{110, 95}));
  EXPECT_EQ(simctl("inject move 4000 321 --extra 7"), "");
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{4000, 321}));
  EXPECT_EQ(simctl("mouse click x3"),
            "vorn_simctl: buttons are left, right, middle, x1 and x2: x3\n");
  EXPECT_EQ(simctl("key press f13"),
            "vorn_simctl: keys are print-screen, lwin, rwin, lshift, rshift, a-z and 0-9: f13\n");
  EXPECT_EQ(simctl("set input.uipi_reject 1"), "");
  // 0x80070005 is the Windows access denied error, 5, in its HRESULT form.
  EXPECT_EQ(simctl("inject down left --extra 0"),
            "vorn_simctl: SendInput failed: Access is denied. (0x80070005)\n");
}

}  // namespace
}  // namespace vorn::sim
