// The Windows meter under Wine: its calls on real windows, and its thread beside a tray host.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "support/eventually.h"
#include "win32_taskbar_meter/meter_thread.h"
#include "win32_taskbar_meter/taskbar_meter.h"

namespace vorn::win32_taskbar_meter {
namespace {

using namespace std::chrono_literals;

tray_host::NativeHandle control_window(tray_host::MeterLink& link) {
  // The meter's thread sets and clears this field while the test polls it, so it is read under the
  // link's lock.
  const std::lock_guard lock(link.mutex);
  return link.control_window;
}

HWND hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(handle); }

// The message `window` has waiting, 0 if none.
UINT take_message(HWND window) {
  MSG message;
  // Returns at once instead of waiting, and takes one message per call, so repeated calls give the
  // posted messages in order.
  return PeekMessageW(&message, window, 0, 0, PM_REMOVE) ? message.message : 0;
}

// A stand-in taskbar, a host for the clicks and the meter's own control window.
class MeterShellWin : public ::testing::Test {
 protected:
  // The windows belong to the thread that creates them. As that is the test's own thread,
  // SendMessageW runs their window procedures directly and posted messages land in the queue that
  // the tests peek at.
  void SetUp() override {
    auto control = shell_.create_control_window();
    ASSERT_TRUE(control.has_value()) << control.error().to_display();
    control_ = hwnd(*control);
    // A popup without a border, so its client area is the whole 400 x 48 window, and it starts
    // hidden.
    taskbar_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 100, 1000, 400, 48, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // A message-only window is enough for the host, which just has to receive posted messages.
    host_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(taskbar_, nullptr);
    ASSERT_NE(host_, nullptr);
    state_.link = std::make_shared<tray_host::MeterLink>();
    state_.link->host_window = reinterpret_cast<NativeHandle>(host_);
  }
  // GoogleTest runs this even after a failed SetUp, hence the null checks. Destroying the taskbar
  // also destroys a meter that a test left in it. The state is a member and so outlives any window
  // that still points to it.
  void TearDown() override {
    if (control_ != nullptr) DestroyWindow(control_);
    if (taskbar_ != nullptr) DestroyWindow(taskbar_);
    if (host_ != nullptr) DestroyWindow(host_);
  }

  MeterShell& shell_ = system_meter_shell();
  HWND control_ = nullptr;
  HWND taskbar_ = nullptr;
  HWND host_ = nullptr;
  MeterState state_;
};

TEST_F(MeterShellWin, TheMeterIsALayeredChildThatShowsItsPictureWhereItIsPlaced) {
  // The rectangle is in the taskbar's client coordinates: 58 wide, from x = 10.
  auto made = shell_.create_meter_window(reinterpret_cast<NativeHandle>(taskbar_), {10, 0, 68, 48});
  ASSERT_TRUE(made.has_value()) << made.error().to_display();
  const HWND meter = hwnd(*made);
  // A child shows only in a shown parent.
  ShowWindow(taskbar_, SW_SHOWNOACTIVATE);
  EXPECT_EQ(GetParent(meter), taskbar_);
  EXPECT_EQ(shell_.get_parent(*made), reinterpret_cast<NativeHandle>(taskbar_));
  wchar_t text[64]{};
  GetClassNameW(meter, text, 64);
  EXPECT_STREQ(text, L"VornTaskbarMeter");
  GetWindowTextW(meter, text, 64);
  EXPECT_STREQ(text, L"VORN frame rate");
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(meter, GWL_EXSTYLE));
  const DWORD wanted = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW;
  // Compares just the three wanted bits, so further extended styles do not fail the test.
  EXPECT_EQ(ex_style & wanted, wanted);
  // The parent is visible by now, so this shows that the meter itself starts hidden.
  EXPECT_FALSE(shell_.is_window_visible(*made));

  std::vector<std::uint32_t> pixels(58 * 48);
  rasterise_meter(meter_face(0, false), 58, 48, pixels);
  auto drawn = shell_.update_layered_window(*made, 58, 48, pixels);
  EXPECT_TRUE(drawn.has_value()) << drawn.error().to_display();
  // The buffer holds 58 * 48 pixels; a size of 58 x 47 does not match that count and has to be
  // refused.
  EXPECT_FALSE(shell_.update_layered_window(*made, 58, 47, pixels).has_value());
  // Moves the meter from x = 10 to x = 20 and keeps its size, which gives 120 to 178 on the
  // screen.
  auto shown = shell_.show_window_at(*made, 20, 0);
  ASSERT_TRUE(shown.has_value()) << shown.error().to_display();
  EXPECT_TRUE(shell_.is_window_visible(*made));
  // The taskbar's client area starts at its screen corner, (100, 1000).
  EXPECT_EQ(shell_.window_rect(*made), (ScreenRect{120, 1000, 178, 1048}));
  EXPECT_EQ(shell_.screen_to_client(reinterpret_cast<NativeHandle>(taskbar_), {120, 1010}),
            (ScreenPoint{20, 10}));
  EXPECT_EQ(shell_.client_rect(reinterpret_cast<NativeHandle>(taskbar_)),
            (MeterRect{0, 0, 400, 48}));

  shell_.destroy_window(*made);
  EXPECT_FALSE(shell_.is_window(*made));
}

TEST_F(MeterShellWin, TheMeterWindowHandsItsClicksAndItsEndToTheRules) {
  auto made = shell_.create_meter_window(reinterpret_cast<NativeHandle>(taskbar_), {10, 0, 68, 48});
  ASSERT_TRUE(made.has_value()) << made.error().to_display();
  const HWND meter = hwnd(*made);
  // Filled in by hand as a finished layout would leave it, so that there is something to clear
  // when the window ends. The screen rectangle is the placement shifted by the taskbar's corner
  // (100, 1000).
  state_.meter = *made;
  state_.placement = MeterRect{10, 0, 68, 48};
  state_.link->meter_rect = ScreenRect{110, 1000, 168, 1048};
  // From here on the window procedure can find the state; without it the clicks below would not
  // reach this host.
  shell_.set_user_data(*made, &state_);

  // The answer keeps a click on the meter from activating its window.
  EXPECT_EQ(SendMessageW(meter, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(taskbar_), 0),
            MA_NOACTIVATE);
  SendMessageW(meter, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(take_message(host_), tray_host::kTrayMeterToggle);
  SendMessageW(meter, WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(take_message(host_), tray_host::kTrayMeterMenu);
  // Each click posted exactly one message.
  EXPECT_EQ(take_message(host_), 0u);

  // Destroyed directly rather than by the rules, as happens when a taskbar goes away with its
  // children. The window's own end has to clear the handle, the placement and the published
  // rectangle.
  DestroyWindow(meter);
  EXPECT_EQ(state_.meter, 0u);
  EXPECT_FALSE(state_.placement.has_value());
  EXPECT_FALSE(state_.link->meter_rect.has_value());
}

TEST_F(MeterShellWin, TheControlWindowHandsItsMessagesToTheRules) {
  state_.control = reinterpret_cast<NativeHandle>(control_);
  state_.link->control_window = state_.control;
  shell_.set_user_data(state_.control, &state_);
  SendMessageW(control_, tray_host::kMeterStop, 0, 0);
  MSG message;
  // Taken out of the queue here, so that the quit message found at the end can only come from the
  // window's destruction.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

  DestroyWindow(control_);
  // Keeps TearDown from destroying the window a second time.
  control_ = nullptr;
  EXPECT_EQ(state_.control, 0u);
  EXPECT_EQ(state_.link->control_window, 0u);
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MeterShellWin, TheThemeIsReadFromTheUsersPersonalisation) {
  constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // This is the user's real setting, so it is remembered and put back at the end.
  const std::optional<std::uint32_t> original = shell_.system_uses_light_theme();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const auto set = [&](DWORD value) {
    return RegSetValueExW(key, L"SystemUsesLightTheme", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof value);
  };
  ASSERT_EQ(set(1), ERROR_SUCCESS);
  // Each call has to read the registry again: the same shell answers 1, 0 and then nothing as the
  // value changes.
  EXPECT_EQ(shell_.system_uses_light_theme(), 1u);
  ASSERT_EQ(set(0), ERROR_SUCCESS);
  EXPECT_EQ(shell_.system_uses_light_theme(), 0u);
  RegDeleteValueW(key, L"SystemUsesLightTheme");
  EXPECT_EQ(shell_.system_uses_light_theme(), std::nullopt);
  // With no value at the start, the deletion above has already restored that state.
  if (original) set(*original);
  RegCloseKey(key);
}

TEST_F(MeterShellWin, EnteringAWindowsDpiContextIsUndoneOnLeaving) {
  const DPI_AWARENESS_CONTEXT before = GetThreadDpiAwarenessContext();
  const std::uintptr_t previous =
      shell_.enter_dpi_context(reinterpret_cast<NativeHandle>(taskbar_));
  // The returned value is the context to go back to; 0 would mean that the switch failed.
  ASSERT_NE(previous, 0u);
  shell_.leave_dpi_context(previous);
  // Contexts are opaque handles, so they are compared through the system call and not by value.
  EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), before));
  EXPECT_NE(shell_.dpi_for_window(reinterpret_cast<NativeHandle>(taskbar_)), 0u);
}

TEST(TaskbarMeterWin, RunsBesideTheHostAndEndsWithIt) {
  auto started = tray_host::start_tray(
      tray_host::system_tray_shell(), [](tray_host::TrayAction) {}, start_taskbar_meter);
  ASSERT_TRUE(started.has_value()) << started.error();
  // The link is kept apart from the tray handle, so that its final state can still be read once
  // the handle is gone.
  const auto link = started->link();
  // The control window is made on the meter's thread, so it may appear some time after start_tray
  // returns.
  ASSERT_TRUE(vorn::test::eventually([&] { return control_window(*link) != 0; }, 60s));
  const HWND control = reinterpret_cast<HWND>(control_window(*link));
  // A message-only window, not a child of the desktop.
  EXPECT_NE(GetAncestor(control, GA_PARENT), GetDesktopWindow());

  // Held in an optional so that reset can end the host in the middle of the test.
  std::optional<tray_host::TrayHostHandle> running(std::move(*started));
  running.reset();
  EXPECT_TRUE(vorn::test::eventually([&] { return !IsWindow(control); }, 60s));
  const std::lock_guard lock(link->mutex);
  EXPECT_TRUE(link->stopped);
  EXPECT_EQ(link->control_window, 0u);
  EXPECT_FALSE(link->meter_rect.has_value());
}

}  // namespace
}  // namespace vorn::win32_taskbar_meter
