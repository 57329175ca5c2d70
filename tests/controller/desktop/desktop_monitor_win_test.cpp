// The desktop monitor on the real window system: its thread and window exist while it runs,
// and a stop gives back every registration and the class.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "controller/desktop/desktop_monitor.h"

namespace vorn::controller::desktop {
namespace {

TEST(DesktopMonitorWin, RunsItsWindowAndReleasesTheClassWhenStopped) {
  auto [sender, receiver] = core::make_channel<mapping::ControllerMessage>();
  auto monitor = start_desktop_monitor(sender);
  // What this system's session and power registrations answered is the test's record.
  if (!monitor) {
    ADD_FAILURE() << "the monitor did not start: " << monitor.error();
    return;
  }
  HWND window = FindWindowW(nullptr, L"VORN Desktop Monitor");
  ASSERT_NE(window, nullptr);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  const std::wstring class_name = L"VORN.DesktopMonitor." + std::to_wstring(thread);
  EXPECT_EQ(FindWindowW(class_name.c_str(), nullptr), window);
  EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(monitor->word()->load() >> 1, 0u);  // revision 0 at start

  monitor = std::unexpected(std::string());
  EXPECT_FALSE(IsWindow(window));
  // The class is gone: registering it again succeeds.
  WNDCLASSW again{};
  again.lpfnWndProc = DefWindowProcW;
  again.hInstance = GetModuleHandleW(nullptr);
  again.lpszClassName = class_name.c_str();
  EXPECT_NE(RegisterClassW(&again), 0);
  UnregisterClassW(class_name.c_str(), again.hInstance);
  EXPECT_FALSE(receiver.try_receive());
}

}  // namespace
}  // namespace vorn::controller::desktop
