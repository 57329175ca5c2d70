// The overlay detector against the system (Wine under Xvfb in the test runs): the desktops'
// names, and a helper program's window classified by the helper's file name.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "input/screenshot/overlay_detector.h"

namespace vorn::input::screenshot {
namespace {

TEST(SystemOverlay, TheThreadsAndTheInputDesktopAreDefault) {
  OverlayApi& api = system_overlay_api();
  // This handle is not closed below, since GetThreadDesktop hands out one the caller need not
  // close; the one from open_input_desktop must be closed.
  auto thread_desktop = api.get_thread_desktop(api.get_current_thread_id());
  ASSERT_TRUE(thread_desktop.has_value()) << thread_desktop.error().to_display();
  EXPECT_EQ(desktop_name(api, *thread_desktop), u"Default");
  auto input_desktop = api.open_input_desktop();
  ASSERT_TRUE(input_desktop.has_value()) << input_desktop.error().to_display();
  EXPECT_EQ(desktop_name(api, *input_desktop), u"Default");
  EXPECT_TRUE(api.close_desktop(*input_desktop).has_value());
}

std::filesystem::path own_folder() {
  wchar_t path[MAX_PATH];
  // With a null module this is the path of the running test program, next to which the helper is
  // expected.
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

// The helper under another file name, showing a window of `class_name`; ended on destruction.
class OverlayProgram {
 public:
  // Returns only once the window is visible or the wait is over. If the process does not start,
  // window_ stays null, which the tests assert against before they classify.
  OverlayProgram(const std::wstring& file_name, const std::wstring& class_name)
      : image_(std::filesystem::temp_directory_path() / file_name), class_name_(class_name) {
    // The copy gives the process the image name under test; overwriting replaces one left by an
    // earlier run.
    std::filesystem::copy_file(own_folder() / VORN_OVERLAY_HELPER, image_,
                               std::filesystem::copy_options::overwrite_existing);
    // The helper exits unless it gets exactly one argument, so the class name must hold no spaces.
    // CreateProcessW may write to the command line, hence the mutable string.
    std::wstring command = L"\"" + image_.wstring() + L"\" " + class_name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(image_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process_))
      return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // The search goes by class alone, so a window of the same class from another program would
      // be found too.
      window_ = ::FindWindowW(class_name.c_str(), nullptr);
      if (window_ != nullptr && ::IsWindowVisible(window_)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~OverlayProgram() {
    // The process has to be gone before its image can be deleted, so it is ended and waited for
    // first.
    if (process_.hProcess != nullptr) {
      ::TerminateProcess(process_.hProcess, 0);
      ::WaitForSingleObject(process_.hProcess, 10000);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    std::error_code ignored;
    std::filesystem::remove(image_, ignored);
  }
  HWND window() const { return window_; }

 private:
  std::filesystem::path image_;
  std::wstring class_name_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

TEST(SystemOverlay, TheSnipClassCountsOnlyInTheSnippingTool) {
  OverlayApi& api = system_overlay_api();
  {
    OverlayProgram snipping(L"snippingtool.exe", L"SnipOverlayRootWindow");
    ASSERT_NE(snipping.window(), nullptr);
    EXPECT_EQ(classify_screenshot_window(api, reinterpret_cast<Window>(snipping.window())),
              OverlayState::kUp);
    // With an empty cache the window has to be found by enumerating the real desktop.
    OverlayCache cache;
    EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kUp);
  }
  OverlayProgram other(L"vorn_overlay_other.exe", L"SnipOverlayRootWindow");
  ASSERT_NE(other.window(), nullptr);
  EXPECT_EQ(classify_screenshot_window(api, reinterpret_cast<Window>(other.window())),
            OverlayState::kGone);
}

}  // namespace
}  // namespace vorn::input::screenshot
