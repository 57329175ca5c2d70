// The owner thread on real user32 under Wine: the window, both input hooks and the reorder hook
// come up; Wine has no desktop duplication, so the real draw loop ends there.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "gpu_renderer/system_graphics.h"
#include "owner_test_support.h"
#include "platform/win_text.h"
#include "renderer/mirror_window.h"
#include "renderer/renderer_launch.h"
#include "support/diagnostics_capture.h"

namespace vorn::renderer {
namespace {

using owner_test::last_class_name;
using owner_test::lifecycle_texts;
using renderer_host::FirstFrameNotice;
using renderer_host::RendererNotice;

// Asks DXGI for the desktop rect of the first output on the first adapter. Using a real output as
// the source lets the draw loop get as far as duplicating it.
display::Rect first_output_rect() {
  auto graphics = gpu_renderer::system_graphics();
  std::unique_ptr<gpu_renderer::Factory> factory;
  std::unique_ptr<gpu_renderer::Adapter> adapter;
  std::unique_ptr<gpu_renderer::Output> output;
  EXPECT_EQ(graphics->create_factory1(factory), gpu_renderer::kSOk);
  EXPECT_EQ(factory->enum_adapters1(0, adapter), gpu_renderer::kSOk);
  EXPECT_EQ(adapter->enum_outputs(0, output), gpu_renderer::kSOk);
  gpu_renderer::OutputDesc desc;
  EXPECT_EQ(output->get_desc(desc), gpu_renderer::kSOk);
  return desc.desktop;
}

// A display with just the fields these tests need, at 60/1 Hz.
display::Display screen_part(display::Rect rect) {
  display::Display d;
  d.id = "wine";
  d.rect = rect;
  d.refresh_numerator = 60;
  d.refresh_denominator = 1;
  return d;
}

// What is left to check once the owner is gone: its return value and the first-frame notices in
// the order they were sent.
struct OwnerEnd {
  renderer_host::RendererOwnerResult returned;
  std::vector<FirstFrameNotice> notices;
};

// Runs the owner thread to its end; `during` runs on the test thread once the window exists.
OwnerEnd run_owner(const DrawBody& draw, const std::function<void()>& during = {}) {
  auto [sender, receiver] = core::make_channel<FirstFrameNotice>();
  renderer_host::RendererStartRequest request{screen_part(first_output_rect()),
                                              screen_part({0, 0, 640, 480}),
                                              std::move(sender),
                                              std::make_shared<std::atomic<bool>>(false),
                                              renderer_host::RendererWakeEvent::create().value(),
                                              [](RendererNotice) {},
                                              {.high_performance_sampling = true}};
  // The closure holds `draw` by reference, which works because the owner is joined before this
  // function returns.
  auto owner =
      renderer_host::RendererOwnerThread::start([request = std::move(request), &draw]() mutable {
        return renderer_owner_thread(std::move(request), draw);
      }).value();
  // A `during` that needs the window handle waits for it itself, as the close test does with its
  // future.
  if (during) during();
  // The join comes before the draining loop, so notices sent during teardown are collected too.
  OwnerEnd run{owner.join(), {}};
  while (auto n = receiver.try_receive()) run.notices.push_back(*n);
  return run;
}

// Tries the name and frees it again. RegisterClassW returns 0 while this module still has a class
// of that name, so success shows that the owner unregistered its own.
bool class_can_be_registered(const std::string& name) {
  // Kept in a variable because the class structure only points at these characters.
  const std::wstring wide = platform::to_wide(name);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = wide.c_str();
  if (RegisterClassW(&window_class) == 0) return false;
  UnregisterClassW(wide.c_str(), window_class.hInstance);
  return true;
}

TEST(MirrorOwnerUnderWine, SetsUpWindowAndHooksThenEndsAtTheMissingDuplication) {
  test::DiagnosticsCapture capture;
  const OwnerEnd run = run_owner(system_draw_body());
  // Has to stop the test on a value, since error() below needs a failed result.
  ASSERT_FALSE(run.returned.has_value());
  const std::string text = run.returned.error();
  std::cout << "owner result: " << text << "\n";
  // Only the start of the text is fixed; the HRESULT digits are left open and printed if the check
  // fails.
  EXPECT_TRUE(text.starts_with("IDXGIOutput1::DuplicateOutput failed: HRESULT(0x")) << text;
  // The draw loop's notice, then the owner's.
  EXPECT_EQ(run.notices, (std::vector<FirstFrameNotice>{FirstFrameNotice::failed(text),
                                                        FirstFrameNotice::failed(text)}));
  // last_class_name() takes a number from the counter itself, so a second call after the same run
  // would give a different name.
  EXPECT_TRUE(class_can_be_registered(last_class_name()));

  // The draw thread writes its own enter and return records at moments the owner does not control.
  // With them left out, the owner's 15 records have fixed places.
  std::vector<std::string> owner;
  for (const auto& t : lifecycle_texts(capture))
    if (!t.starts_with("draw enter") && !t.starts_with("draw return")) owner.push_back(t);
  ASSERT_EQ(owner.size(), 15u);
  // Cuts the handle out of "CreateWindowExW return window=H; ShowWindow enter". "window=" starts
  // at 23 and is 7 long, so H starts at 30; with the semicolon at 34 the length is 34 - 23 - 7 =
  // 4.
  const std::string w = owner[2].substr(owner[2].find("window=") + 7,
                                        owner[2].find(';') - owner[2].find("window=") - 7);
  EXPECT_EQ(owner[1], "CreateWindowExW enter");
  EXPECT_EQ(owner[2], "CreateWindowExW return window=" + w + "; ShowWindow enter");
  EXPECT_EQ(owner[3], "window=" + w + " ShowWindow return; InputGuard::start enter");
  EXPECT_EQ(owner[4], "window=" + w + " InputGuard::start return; TaskbarGuard::new enter");
  EXPECT_EQ(owner[5], "window=" + w + " TaskbarGuard::new return");
  EXPECT_TRUE(owner[6].starts_with("message-pump enter window=" + w + " draw=ThreadId("));
  // The failure shows in this record and in the last one, while the steps between them match those
  // of a clean stop.
  EXPECT_EQ(owner[7], "message-pump return window=" + w + " result=Err(Failed(\"" + text +
                          "\")); draw join enter");
  EXPECT_EQ(owner[8], "draw join return window=" + w);
  EXPECT_EQ(owner[9], "window=" + w + " TaskbarGuard drop enter");
  EXPECT_EQ(owner[10], "window=" + w + " TaskbarGuard drop return; InputGuard drop enter");
  EXPECT_EQ(owner[11], "window=" + w + " InputGuard drop return; DestroyWindow enter");
  EXPECT_EQ(owner[12],
            "window=" + w + " DestroyWindow return result=Ok(()); UnregisterClassW enter");
  EXPECT_EQ(owner[13], "window=" + w + " UnregisterClassW return result=Ok(())");
  EXPECT_EQ(owner[14], "owner return result=Err(Failed(\"" + text + "\"))");
}

TEST(MirrorOwnerUnderWine, AWindowClosedWhileDrawingEndsAsFailed) {
  std::promise<HWND> window;
  // Runs on the draw thread and hands the window to the test through the promise. Nothing in the
  // test sets the stop flag, so this body ends only once the owner reacts to the close by setting
  // it.
  const DrawBody waits = [&window](DrawContext c) {
    window.set_value(reinterpret_cast<HWND>(c.window));
    while (!c.stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)c.draw_result.send({});
    (void)c.wake->signal();
  };
  // get() blocks until the draw body has started, so the close is posted to a window that exists.
  const OwnerEnd run = run_owner(
      waits, [&] { EXPECT_TRUE(PostMessageW(window.get_future().get(), WM_CLOSE, 0, 0)); });
  EXPECT_EQ(run.returned, std::unexpected(std::string("mirror window was closed")));
  // The draw body sends no first-frame notice, so the single one comes from the owner.
  EXPECT_EQ(run.notices,
            (std::vector<FirstFrameNotice>{FirstFrameNotice::failed("mirror window was closed")}));
  EXPECT_TRUE(class_can_be_registered(last_class_name()));
}

}  // namespace
}  // namespace vorn::renderer
