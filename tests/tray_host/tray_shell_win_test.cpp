/*
 * Runs the tray host against the system shell on the test's own thread. The test starts the host,
 * has a second thread post messages to its window, and pumps them here so that the window
 * procedure runs on this thread. Results come back by two routes: actions through the callback
 * given to start_tray, and registration outcomes through the captured diagnostics, so the capture
 * has to exist before the host starts.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/diagnostics_capture.h"
#include "tray_host/launch_broker.h"
#include "tray_host/tray_icon.h"
#include "tray_host/tray_icon_pixels.h"

namespace vorn::tray_host {
namespace {

using test::DiagnosticsCapture;

constexpr UINT kSentinel = WM_APP + 100;

// Posts `message` to the window from another thread, then runs this thread's loop, as the UI
// loop does, until a sentinel posted after it arrives.
void deliver_from_another_thread(HWND window, UINT message) {
  // Read before the worker starts, because inside the lambda the same call would give the worker's
  // id.
  const DWORD ui_thread = GetCurrentThreadId();
  std::thread([&] {
    EXPECT_TRUE(PostMessageW(window, message, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(ui_thread, kSentinel, 0, 0));
  }).join();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A thread message has no window, so DispatchMessageW could not deliver it and the loop must
    // recognise it here.
    if (msg.hwnd == nullptr && msg.message == kSentinel) return;
    DispatchMessageW(&msg);
  }
}

// The registration took one of the paths, whichever this shell's notification area allows.
void expect_one_registration_path(const DiagnosticsCapture& capture, const char* reason) {
  // The three stages are alternative outcomes of one first attempt, so a total of 0 or 2 is a
  // failure.
  std::size_t taken = 0;
  for (const char* stage : {"ready", "registration-failed", "set-version-failed"})
    for (const auto& record : capture.records("tray", stage))
      if (record.message.find(std::string("reason=") + reason + " attempt=1") != std::string::npos)
        ++taken;
  EXPECT_EQ(taken, 1u) << reason;
}

TEST(TrayShellWin, HostsTheWindowIconAndRegistrationOnTheThreadLoop) {
  DiagnosticsCapture capture;
  std::vector<TrayAction> actions;
  auto started = start_tray(
      system_tray_shell(), [&](TrayAction action) { actions.push_back(action); }, nullptr);
  ASSERT_TRUE(started.has_value()) << started.error();
  const HWND window = reinterpret_cast<HWND>(started->window());
  EXPECT_EQ(FindWindowW(L"VornTrayHostWindow", nullptr), window);
  EXPECT_EQ(reinterpret_cast<HWND>(tray_host_window()), window);
  expect_one_registration_path(capture, "startup");

  deliver_from_another_thread(window, *tray_open_message());
  EXPECT_THAT(actions, ::testing::ElementsAre(TrayAction::Open));

  // The icon reads back in the picture's colours.
  const auto* host = reinterpret_cast<TrayHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  ASSERT_NE(host, nullptr);
  // GetIconInfo hands over new copies of both bitmaps, which the caller must delete.
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(host->icon), &info));
  const IconPixels expected = tray_icon_pixels();
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = expected.width;
  // A negative height asks for rows from the top down, so pixel (x, y) is at y * width + x.
  format.bmiHeader.biHeight = -expected.height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> read(static_cast<std::size_t>(expected.width) * expected.height);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(expected.height), read.data(),
                      &format, DIB_RGB_COLORS),
            expected.height);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.argb));
  // The index is row * 32 + column: 12 * 32 + 4 = 388 is row 12, column 4.
  EXPECT_EQ(read[12 * 32 + 4], 0xFF6750A4u);   // the monitor body
  EXPECT_EQ(read[14 * 32 + 16], 0xFFFFFFFFu);  // the screen
  EXPECT_EQ(read[0], 0u);                      // outside the picture

  // Registering the same string gives the same id throughout the session, so this matches the id
  // the host gets for that name.
  UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  deliver_from_another_thread(window, taskbar_created);
  EXPECT_EQ(capture.records("tray", "taskbar-created").size(), 1u);
  expect_one_registration_path(capture, "taskbar-created");

  std::optional<TrayHostHandle> running(std::move(*started));
  // Destroys the handle at this point, while the test can still check that the window has gone.
  running.reset();
  EXPECT_EQ(FindWindowW(L"VornTrayHostWindow", nullptr), nullptr);
  EXPECT_EQ(tray_host_window(), 0u);
}

}  // namespace
}  // namespace vorn::tray_host
