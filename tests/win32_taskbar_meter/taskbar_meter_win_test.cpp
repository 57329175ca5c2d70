#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "win32_taskbar_meter/taskbar_meter.h"

namespace vorn::win32_taskbar_meter {
namespace {

using namespace std::chrono_literals;

// Waits, with a bound far above any load, for the meter thread to reach a state.
bool eventually(const std::function<bool()>& reached) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

tray_host::NativeHandle control_window(tray_host::MeterLink& link) {
  const std::lock_guard lock(link.mutex);
  return link.control_window;
}

TEST(TaskbarMeterWin, RunsBesideTheHostAndEndsWithIt) {
  auto started = tray_host::start_tray(
      tray_host::system_tray_shell(), [](tray_host::TrayAction) {}, start_taskbar_meter);
  ASSERT_TRUE(started.has_value()) << started.error();
  const auto link = started->link();
  ASSERT_TRUE(eventually([&] { return control_window(*link) != 0; }));
  const HWND control = reinterpret_cast<HWND>(control_window(*link));
  // A message-only window, not a child of the desktop.
  EXPECT_NE(GetAncestor(control, GA_PARENT), GetDesktopWindow());

  std::optional<tray_host::TrayHostHandle> running(std::move(*started));
  running.reset();
  EXPECT_TRUE(eventually([&] { return !IsWindow(control); }));
  const std::lock_guard lock(link->mutex);
  EXPECT_TRUE(link->stopped);
  EXPECT_EQ(link->control_window, 0u);
  EXPECT_FALSE(link->meter_rect.has_value());
}

}  // namespace
}  // namespace vorn::win32_taskbar_meter
