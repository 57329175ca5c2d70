// The taskbar guard on the simulated z-order. A guard thread owns a topmost window and pumps
// its messages as the owner thread does; the default machine's explorer has "Shell_TrayWnd"
// along the bottom of the desk (0,0)-(2560,1440) and "Shell_SecondaryTrayWnd" along the bottom
// of the laptop right of it.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "renderer/taskbar_guard.h"
#include "sim/windows.h"
#include "support/diagnostics_capture.h"
#include "support/scoped_root.h"

namespace vorn::renderer {
namespace {

constexpr std::uint32_t kTask = 0x8000 + 41;  // a thread message carrying a test's task
constexpr display::Rect kDesk{0, 0, 2560, 1440};
constexpr display::Rect kLaptop{2560, 0, 5440, 1800};

std::int64_t def_proc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                      std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

// A topmost window with its taskbar guard on a thread of its own.
class GuardThread {
 public:
  explicit GuardThread(display::Rect rect, bool visible = true) {
    std::promise<void> started;
    thread_ = std::thread([&] {
      (void)sim::register_class("VORNTaskbarGuardTest", def_proc);  // once per process
      window_ = sim::create_window({sim::win32::kWsExTopmost, "VORNTaskbarGuardTest", "mirror",
                                    sim::win32::kWsPopup | (visible ? sim::win32::kWsVisible : 0),
                                    rect.left, rect.top, rect.right - rect.left,
                                    rect.bottom - rect.top, 0})
                    .value_or(0);
      auto guard = TaskbarGuard::create(window_);
      started.set_value();
      sim::Msg message;
      while (sim::get_message(message, 0, 0, 0)) {
        if (message.message == kTask)
          (*reinterpret_cast<std::function<void()>*>(message.lparam))();
        else
          (void)sim::dispatch_message(message);
      }
      if (guard) guard->drop();
      (void)sim::destroy_window(window_);
    });
    started.get_future().wait();
  }
  ~GuardThread() { stop(); }

  sim::Hwnd window() const { return window_; }

  // Runs `f` on the guard's thread as one message of its pump, and waits for it.
  void run(std::function<void()> f) {
    std::promise<void> done;
    std::function<void()> task = [&] {
      f();
      done.set_value();
    };
    ASSERT_TRUE(
        sim::post_message(window_, kTask, 0, reinterpret_cast<std::int64_t>(&task)).has_value());
    done.get_future().wait();
  }

  // Returns once every hook call queued before it has run: WinEvent callbacks come before
  // posted messages in the thread's message retrieval.
  void settle() {
    run([] {});
  }

  void stop() {
    if (!thread_.joinable()) return;
    run([] { sim::post_quit_message(0); });
    thread_.join();
  }

 private:
  std::thread thread_;
  sim::Hwnd window_ = 0;
};

sim::Hwnd taskbar(const char* class_name) { return sim::find_top_level_window(class_name); }

std::string hwnd(sim::Hwnd window) { return renderer_host::debug_window_handle(window); }

std::vector<std::string> messages(const test::DiagnosticsCapture& capture, std::string_view stage,
                                  sim::Hwnd window) {
  std::vector<std::string> texts;
  for (const auto& r : capture.records("renderer", stage))
    if (r.message.starts_with("window=" + hwnd(window) + " ")) texts.push_back(r.message);
  return texts;
}

std::string stop_text(sim::Hwnd window, int events, int corrections) {
  return "window=" + hwnd(window) + " reorder_events=" + std::to_string(events) +
         " corrections=" + std::to_string(corrections);
}

TEST(TaskbarGuard, PutsTheMirrorBackAboveARaisedTaskbarThatCoversIt) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  GuardThread guard(kDesk);
  const sim::Hwnd primary = taskbar("Shell_TrayWnd");
  ASSERT_TRUE(sim::raise_window(primary).has_value());
  guard.settle();

  EXPECT_EQ(sim::enum_windows().value().front(), guard.window());
  const auto corrections = messages(capture, "taskbar-guard-correct", guard.window());
  ASSERT_EQ(corrections.size(), 1u);
  EXPECT_EQ(corrections[0], "window=" + hwnd(guard.window()) + " taskbar=" + hwnd(primary) +
                                " event_window=" + hwnd(sim::get_desktop_window()) +
                                " object=0 child=0 reorder_events=1 corrections=1");
  guard.stop();
  // The correction's own reorder was counted too, without a second correction.
  EXPECT_EQ(messages(capture, "taskbar-guard-stop", guard.window()),
            (std::vector<std::string>{stop_text(guard.window(), 2, 1)}));
}

// A raised window that does not cover the mirror: counted, never corrected.
struct NoCorrectionCase {
  const char* name;
  display::Rect mirror;
  bool visible;
  const char* raised;  // the taskbar class raised, or null for an ordinary window
};

class TaskbarGuardLeavesAlone : public testing::TestWithParam<NoCorrectionCase> {};

TEST_P(TaskbarGuardLeavesAlone, CountsTheNotificationWithoutACorrection) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  const NoCorrectionCase& c = GetParam();
  sim::Hwnd raised = 0;
  if (c.raised == nullptr) {
    raised = sim::open_simulated_window({.name = "editor",
                                         .image = "C:\\editor.exe",
                                         .class_name = "Editor",
                                         .title = "",
                                         .rect = {100, 100, 900, 700}})
                 .value();
    // A second window over it, so that raising the first changes the order.
    ASSERT_TRUE(sim::open_simulated_window({.name = "notes",
                                            .image = "C:\\notes.exe",
                                            .class_name = "Notes",
                                            .title = "",
                                            .rect = {200, 200, 800, 600}})
                    .has_value());
  } else {
    raised = taskbar(c.raised);
  }
  GuardThread guard(c.mirror, c.visible);
  // Below the topmost band, or under the new mirror window at its top.
  ASSERT_TRUE(sim::raise_window(raised).has_value());
  guard.settle();
  guard.stop();
  EXPECT_TRUE(messages(capture, "taskbar-guard-correct", guard.window()).empty());
  EXPECT_EQ(messages(capture, "taskbar-guard-stop", guard.window()),
            (std::vector<std::string>{stop_text(guard.window(), 1, 0)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskbarGuardLeavesAlone,
    testing::Values(
        // The desk's taskbar starts at y 1392: the edges only touch.
        NoCorrectionCase{"touching", {0, 0, 2560, 1392}, true, "Shell_TrayWnd"},
        NoCorrectionCase{"other display", kDesk, true, "Shell_SecondaryTrayWnd"},
        // The search stops at the mirror window, above every ordinary window.
        NoCorrectionCase{"below", kDesk, true, nullptr},
        NoCorrectionCase{"invisible", kDesk, false, "Shell_TrayWnd"}),
    [](const testing::TestParamInfo<NoCorrectionCase>& param) {
      std::string name = param.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(TaskbarGuard, ItsStopRecordCarriesEveryNotificationAndCorrection) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  GuardThread guard(kDesk);
  const sim::Hwnd primary = taskbar("Shell_TrayWnd");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(sim::raise_window(primary).has_value());
    guard.settle();
  }
  ASSERT_TRUE(sim::raise_window(taskbar("Shell_SecondaryTrayWnd")).has_value());
  guard.settle();
  guard.stop();
  EXPECT_EQ(messages(capture, "taskbar-guard-stop", guard.window()),
            (std::vector<std::string>{stop_text(guard.window(), 5, 2)}));
}

TEST(TaskbarGuard, GuardsOnTwoThreadsKeepTheirOwnCounts) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  GuardThread desk(kDesk);
  ASSERT_TRUE(sim::raise_window(taskbar("Shell_TrayWnd")).has_value());
  desk.settle();
  GuardThread laptop(kLaptop);
  ASSERT_TRUE(sim::raise_window(taskbar("Shell_SecondaryTrayWnd")).has_value());
  desk.settle();
  laptop.settle();
  desk.stop();
  laptop.stop();
  EXPECT_EQ(messages(capture, "taskbar-guard-stop", desk.window()),
            (std::vector<std::string>{stop_text(desk.window(), 4, 1)}));
  EXPECT_EQ(messages(capture, "taskbar-guard-stop", laptop.window()),
            (std::vector<std::string>{stop_text(laptop.window(), 2, 1)}));
}

TEST(TaskbarGuard, DroppingOnAThreadWithoutStateLogsNothing) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  std::thread([] {
    (void)sim::register_class("VORNTaskbarGuardTest", def_proc);
    const sim::Hwnd window = sim::create_window({sim::win32::kWsExTopmost, "VORNTaskbarGuardTest",
                                                 "mirror", sim::win32::kWsPopup, 0, 0, 10, 10, 0})
                                 .value_or(0);
    auto first = TaskbarGuard::create(window);
    auto second = TaskbarGuard::create(window);
    ASSERT_TRUE(first && second);
    second->drop();  // takes the thread's one state
    first->drop();
    (void)sim::destroy_window(window);
  }).join();
  EXPECT_EQ(capture.records("renderer", "taskbar-guard-stop").size(), 1u);
}

}  // namespace
}  // namespace vorn::renderer
