// The owner thread on the simulated window system, with draw bodies standing in for the draw
// loop. The default machine: the desk (0,0)-(2560,1440) is the target, the laptop right of it
// stands in for the captured virtual display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "owner_test_support.h"
#include "platform/process_info.h"
#include "platform/system_error.h"
#include "renderer/mirror_window.h"
#include "renderer_host/renderer_launch.h"
#include "sim/windows.h"
#include "support/diagnostics_capture.h"
#include "support/scoped_root.h"

namespace vorn::renderer {
namespace {

using namespace std::chrono_literals;
using owner_test::last_class_name;
using owner_test::lifecycle_texts;
using renderer_host::FirstFrameNotice;
using renderer_host::RendererNotice;
using renderer_host::RendererOwnerResult;

display::Display make_display(std::string id, display::Rect rect, std::uint32_t numerator,
                              std::uint32_t denominator) {
  display::Display d;
  d.id = std::move(id);
  d.rect = rect;
  d.refresh_numerator = numerator;
  d.refresh_denominator = denominator;
  return d;
}

// The rates are fractions in hertz: 59951/1000 is 59.951 Hz, and the first test expects it at the
// draw thread as 59951 millihertz. The laptop's left edge, 2560, is the desk's right edge, so the
// two rects touch without overlapping.
const display::Display kDesk = make_display("desk", {0, 0, 2560, 1440}, 59951, 1000);
const display::Display kLaptop = make_display("laptop", {2560, 0, 5440, 1800}, 120, 1);

// How a stand-in draw body ends.
enum class End { AtStop, AtStopOnceWindowIsGone, Failed, Retryable, Throws, DropsSender };

// What the draw thread was given, for the test to look at while the owner runs.
struct Drawing {
  // Fulfilled once per run, after the plain fields below are written, so a test that has waited on
  // its future may read them while the draw thread still runs. The pointer refers to the draw
  // body's own parameter, and the tests only wait for it and never follow it.
  std::promise<DrawContext*> started;
  // Set by the draw thread on its way out. It stays false when the body was never called, which
  // the failing setup cases check.
  std::atomic<bool> ended{false};
  WindowHandle window = 0;
  std::uint32_t refresh_millihz = 0, width = 0, height = 0;
  display::Rect source;
};

// The returned body keeps a reference to `drawing`, so the tests declare the Drawing before the
// OwnerRun that uses it. It records what it was given, announces that it has started, and then
// ends in the way `end` selects.
DrawBody stand_in_draw(End end, Drawing& drawing, std::string text = "draw failed") {
  return [end, &drawing, text](DrawContext c) {
    drawing.window = c.window;
    drawing.refresh_millihz = c.refresh_millihz;
    drawing.width = c.target_width;
    drawing.height = c.target_height;
    drawing.source = c.source;
    drawing.started.set_value(&c);
    switch (end) {
      case End::AtStop:
      case End::AtStopOnceWindowIsGone:
        // The draw loop polls its stop flag between frames.
        while (!c.stop->load()) std::this_thread::sleep_for(1ms);
        // Holding the result back until the window is gone makes the owner handle the close
        // message while the drawing still counts as running. An earlier result could let it finish
        // before it ever saw the close.
        while (end == End::AtStopOnceWindowIsGone && sim::is_window(c.window))
          std::this_thread::sleep_for(1ms);
        (void)c.draw_result.send({});
        break;
      case End::Failed:
      // A failing body reports twice, once on the first-frame channel and once as its result. The
      // owner adds a first-frame notice of its own, so the tests expect the same text two times.
      case End::Retryable: {
        const bool failed = end == End::Failed;
        (void)c.first_frame.send(failed ? FirstFrameNotice::failed(text)
                                        : FirstFrameNotice::retryable(text));
        (void)c.draw_result.send(std::unexpected(RendererExit{
            failed ? RendererExit::Kind::Failed : RendererExit::Kind::Retryable, text}));
        break;
      }
      // The throw skips the lines after the switch, so `ended` is set here and this body never
      // signals the wake event.
      case End::Throws: drawing.ended = true; throw std::runtime_error("draw fault");
      // Nothing is sent: the sender goes away together with the context, and the owner has to
      // report the missing result itself.
      case End::DropsSender: break;
    }
    // A result, where there is one, is already in its channel when the wake goes off, so an owner
    // roused from its message wait can find it.
    drawing.ended = true;
    (void)c.wake->signal();
  };
}

// Sets knobs on top of the default machine. As the tests use them, "fail.X" set to 5 makes the
// call X fail with system error 5, and "fail.X.times" set to 1 limits that to one call. A name
// given twice keeps its last value.
sim::Machine machine_with(std::vector<std::pair<std::string, std::int64_t>> knobs) {
  sim::Machine machine = sim::default_machine();
  for (auto& [name, value] : knobs) machine.knobs[name] = value;
  return machine;
}

// One owner thread as the renderer start runs it, and what it reported.
class OwnerRun {
 public:
  // Builds the request, keeps the test's ends of it (notice receiver, stop flag, wake event) and
  // starts the owner thread at once. The event callback captures `this`, so the object has to stay
  // where it was built.
  OwnerRun(DrawBody draw, const display::Display& target = kDesk,
           const display::Display& source = kLaptop) {
    auto channel = core::make_channel<FirstFrameNotice>();
    notices_.emplace(std::move(channel.second));
    renderer_host::RendererStartRequest request{source,
                                                target,
                                                std::move(channel.first),
                                                stop_,
                                                renderer_host::RendererWakeEvent::create().value(),
                                                [this](RendererNotice n) {
                                                  // The callback may run on another thread while the
                                                  // test reads the events, so both sides take the
                                                  // lock.
                                                  std::lock_guard lock(mutex_);
                                                  events_.push_back(std::move(n));
                                                },
                                                {}};
    // The wake event is copied out first, because the next statement moves the whole request into
    // the thread's closure.
    wake_ = request.wake;
    owner_.emplace(renderer_host::RendererOwnerThread::start([request = std::move(request),
                                                              draw = std::move(draw)]() mutable {
                     return renderer_owner_thread(std::move(request), draw);
                   }).value());
  }

  // The flag is stored before the signal, so an owner woken by it already sees the request.
  // Without the signal it could go on sleeping in its message wait.
  void request_stop() {
    stop_->store(true);
    (void)wake_->signal();
  }
  // Gives access to the flag alone, without a wake, for tests that check it or want something else
  // to rouse the owner.
  std::atomic<bool>& stop() { return *stop_; }
  RendererOwnerResult join() { return owner_->join(); }
  // Empties the channel, so a second call returns only what arrived in between. The tests call it
  // after join(), when the owner has sent what it had to send.
  std::vector<FirstFrameNotice> notices() {
    std::vector<FirstFrameNotice> all;
    while (auto n = notices_->try_receive()) all.push_back(*n);
    return all;
  }
  std::vector<RendererNotice> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<renderer_host::RendererWakeEvent> wake_;
  // Empty until the constructor body has made the channel, hence the optional.
  std::optional<core::Receiver<FirstFrameNotice>> notices_;
  std::mutex mutex_;
  std::vector<RendererNotice> events_;
  // Declared last and therefore destroyed first, while the mutex and the event list that the
  // callback uses still exist.
  std::optional<renderer_host::RendererOwnerThread> owner_;
};

std::vector<sim::WindowInfo> mirror_windows() {
  std::vector<sim::WindowInfo> mirrors;
  for (auto& w : sim::top_level_windows())
    if (w.class_name.starts_with("VORNMirrorWindow-")) mirrors.push_back(w);
  return mirrors;
}

// A window procedure with default behaviour. The tests register a class with it just to see
// whether the name is free.
std::int64_t def_proc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                      std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

// The expected texts are built from the same error formatting instead of being spelled out.
std::string win32_text(std::uint32_t code) {
  return platform::SystemError::win32(code).to_display();
}

TEST(MirrorOwner, ShowsATopmostToolWindowOverTheTargetAndHandsTheDrawThreadItsGeometry) {
  test::ScopedRoot root;
  Drawing drawing;
  OwnerRun run(stand_in_draw(End::AtStop, drawing));
  drawing.started.get_future().wait();

  // The draw body is polling its stop flag from here until request_stop(), so the window stays up
  // while it is examined.
  const auto mirrors = mirror_windows();
  ASSERT_EQ(mirrors.size(), 1u);
  const sim::WindowInfo& mirror = mirrors[0];
  EXPECT_EQ(mirror.handle, drawing.window);
  EXPECT_EQ(mirror.title, "VORN");
  EXPECT_EQ(mirror.rect, (sim::Rect{0, 0, 2560, 1440}));
  // The styles are compared for equality, so an additional bit fails the test as well as a missing
  // one.
  EXPECT_EQ(mirror.style, sim::win32::kWsPopup | sim::win32::kWsVisible);
  EXPECT_EQ(mirror.ex_style,
            sim::win32::kWsExNoActivate | sim::win32::kWsExToolWindow | sim::win32::kWsExTopmost);
  EXPECT_TRUE(mirror.class_name.starts_with("VORNMirrorWindow-" +
                                            std::to_string(platform::current_process_id()) + "-"));
  // Enumeration runs from the top of the z-order down, so the first entry is the window above all
  // others.
  EXPECT_EQ(sim::enum_windows().value().front(), mirror.handle);
  EXPECT_EQ(drawing.refresh_millihz, 59951u);
  EXPECT_EQ(drawing.width, 2560u);
  EXPECT_EQ(drawing.height, 1440u);
  EXPECT_EQ(drawing.source, kLaptop.rect);

  run.request_stop();
  // A requested stop is a clean end: a value is returned, and neither a first-frame notice nor an
  // error event is sent.
  EXPECT_TRUE(run.join().has_value());
  EXPECT_TRUE(run.notices().empty());
  EXPECT_TRUE(run.events().empty());
  EXPECT_TRUE(mirror_windows().empty());
  // The class is gone with the window: its name can be registered again.
  EXPECT_TRUE(sim::register_class(mirror.class_name, def_proc).has_value());
}

TEST(MirrorOwner, TheNextMirrorWindowOfAnyGroupTakesTheNextClassNumber) {
  test::ScopedRoot root;
  std::vector<std::string> classes;
  // Each round joins its owner before the next one starts, so the two class names are taken one
  // after the other. The display serves as both source and target.
  for (const auto& target : {kDesk, kLaptop}) {
    Drawing drawing;
    OwnerRun run(stand_in_draw(End::AtStop, drawing), target, target);
    drawing.started.get_future().wait();
    classes.push_back(mirror_windows().at(0).class_name);
    run.request_stop();
    ASSERT_TRUE(run.join().has_value());
  }
  // The process id is set off by a dash too, so the name is split at the last one:
  // "VORNMirrorWindow-1234-7" gives "VORNMirrorWindow-1234" and 7, and the next name must then end
  // in 8.
  const std::size_t dash = classes[0].rfind('-');
  EXPECT_EQ(classes[1].substr(0, dash), classes[0].substr(0, dash));
  EXPECT_EQ(std::stoull(classes[1].substr(dash + 1)), std::stoull(classes[0].substr(dash + 1)) + 1);
}

TEST(MirrorOwner, TracesSetupAndTeardownInTheirOrder) {
  test::ScopedRoot root;
  // The capture has to exist before the owner starts, or the first setup records would be missed.
  test::DiagnosticsCapture capture;
  Drawing drawing;
  OwnerRun run(stand_in_draw(End::AtStop, drawing));
  drawing.started.get_future().wait();
  run.request_stop();
  ASSERT_TRUE(run.join().has_value());

  const std::string w = renderer_host::debug_window_handle(drawing.window);
  auto texts = lifecycle_texts(capture);
  // Asserted rather than expected, because texts[6] is read next.
  ASSERT_EQ(texts.size(), 15u);
  // The draw thread's runtime id.
  const std::string pump = texts[6];
  // The thread id differs from run to run, so this record is checked by its prefix and then put
  // into the expected list as it came. The list shows the teardown mirroring the setup: draw
  // thread joined, then taskbar guard, input guard, window and class.
  ASSERT_TRUE(pump.starts_with("message-pump enter window=" + w + " draw=ThreadId("));
  EXPECT_EQ(
      texts,
      (std::vector<std::string>{
          "owner enter source=" + kLaptop.to_debug() + " target=" + kDesk.to_debug(),
          "CreateWindowExW enter", "CreateWindowExW return window=" + w + "; ShowWindow enter",
          "window=" + w + " ShowWindow return; InputGuard::start enter",
          "window=" + w + " InputGuard::start return; TaskbarGuard::new enter",
          "window=" + w + " TaskbarGuard::new return", pump,
          "message-pump return window=" + w + " result=Ok(()); draw join enter",
          "draw join return window=" + w, "window=" + w + " TaskbarGuard drop enter",
          "window=" + w + " TaskbarGuard drop return; InputGuard drop enter",
          "window=" + w + " InputGuard drop return; DestroyWindow enter",
          "window=" + w + " DestroyWindow return result=Ok(()); UnregisterClassW enter",
          "window=" + w + " UnregisterClassW return result=Ok(())", "owner return result=Ok(())"}));
}

// A setup step that fails undoes the earlier ones and ends the owner with Failed.
struct SetupCase {
  // The knob's full name, "fail." included; the test appends ".times" to it.
  const char* knob;
  std::string text;
};

class MirrorOwnerSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(MirrorOwnerSetup, FailsWithTheStepsTextAndLeavesNothingBehind) {
  const std::string knob = GetParam().knob;
  // The failure is limited to one call, so the undoing of earlier steps and the later check of the
  // class name run against working calls.
  test::ScopedRoot root(machine_with({{knob, 5}, {knob + ".times", 1}}));
  test::DiagnosticsCapture capture;
  Drawing drawing;
  // No wait for `started` here: the drawing never begins, so that wait would not return.
  OwnerRun run(stand_in_draw(End::AtStop, drawing));
  const std::string& text = GetParam().text;
  EXPECT_EQ(run.join(), std::unexpected(text));
  // One text reaches three places: the owner's return value, the first-frame notice and the error
  // event.
  EXPECT_EQ(run.notices(), (std::vector<FirstFrameNotice>{FirstFrameNotice::failed(text)}));
  EXPECT_EQ(run.events(), (std::vector<RendererNotice>{{RendererNotice::Error{text}}}));
  EXPECT_TRUE(mirror_windows().empty());
  // The class of the failed attempt can be registered again.
  EXPECT_TRUE(sim::register_class(last_class_name(), def_proc).has_value());
  // Neither guard stayed: the taskbar guard never logged its stop, nothing was drawn.
  EXPECT_TRUE(capture.records("renderer", "taskbar-guard-stop").empty());
  EXPECT_FALSE(drawing.ended);
}

// Each case fails one step later than the one before, so more has to be undone each time. The last
// one, the reorder hook, leaves the mouse hook, the window and the class to be removed.
INSTANTIATE_TEST_SUITE_P(
    Steps, MirrorOwnerSetup,
    testing::Values(SetupCase{"fail.RegisterClassW", "RegisterClassW failed: " + win32_text(5)},
                    SetupCase{"fail.CreateWindowExW", "CreateWindowExW failed: " + win32_text(5)},
                    SetupCase{"fail.SetWindowsHookExW(mouse)",
                              "SetWindowsHookExW(mouse) failed: " + win32_text(5)},
                    SetupCase{"fail.SetWinEventHook",
                              "SetWinEventHook(EVENT_OBJECT_REORDER) failed: " + win32_text(5)}));

// How the drawing ended, and what the owner makes of it.
struct DrawCase {
  End end;
  std::optional<std::string> failed;  // the owner's Failed text; none: a clean or retryable end
  // Everything sent on the first-frame channel, in order: the draw body's own notice, if it sent
  // one, before the owner's.
  std::vector<FirstFrameNotice> notices;
};

class MirrorOwnerDrawing : public testing::TestWithParam<DrawCase> {};

TEST_P(MirrorOwnerDrawing, EndsAsTheDrawThreadDid) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  Drawing drawing;
  OwnerRun run(stand_in_draw(GetParam().end, drawing, "draw failed"));
  // These bodies end by themselves, so no stop is requested. Joining first makes the notices,
  // events and `drawing` complete before they are read.
  const auto returned = run.join();
  const auto& failed = GetParam().failed;
  if (failed) {
    EXPECT_EQ(returned, std::unexpected(*failed));
    EXPECT_EQ(run.events(), (std::vector<RendererNotice>{{RendererNotice::Error{*failed}}}));
  } else {
    // A retryable end is no failure of the owner: it returns a value and raises no error event,
    // and only the notices tell that a retry is possible.
    EXPECT_TRUE(returned.has_value());
    EXPECT_TRUE(run.events().empty());
  }
  EXPECT_EQ(run.notices(), GetParam().notices);
  EXPECT_TRUE(drawing.ended);
  // The teardown ran however the drawing ended.
  EXPECT_TRUE(mirror_windows().empty());
  // Exactly one stop record means the guard was created once and dropped once.
  EXPECT_EQ(capture.records("renderer", "taskbar-guard-stop").size(), 1u);
  const auto texts = lifecycle_texts(capture);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "window=" + renderer_host::debug_window_handle(drawing.window) +
                          " UnregisterClassW return result=Ok(())"),
            texts.end());
}

// The owner's own words for a draw thread that left no result. The text of the thrown exception,
// "draw fault", does not appear in them.
const std::string kPanicked = "renderer draw worker panicked";
const std::string kNoResult = "renderer draw worker exited without a result";

INSTANTIATE_TEST_SUITE_P(
    Ends, MirrorOwnerDrawing,
    testing::Values(
        // The draw loop's own first-frame notice comes first, then the owner's.
        DrawCase{
            End::Failed,
            "draw failed",
            {FirstFrameNotice::failed("draw failed"), FirstFrameNotice::failed("draw failed")}},
        DrawCase{End::Retryable,
                 std::nullopt,
                 {FirstFrameNotice::retryable("draw failed"),
                  FirstFrameNotice::retryable("draw failed")}},
        DrawCase{End::Throws, kPanicked, {FirstFrameNotice::failed(kPanicked)}},
        DrawCase{End::DropsSender, kNoResult, {FirstFrameNotice::failed(kNoResult)}}));

TEST(MirrorOwner, AFailedWaitStopsTheDrawingAndAwaitsItsResult) {
  test::ScopedRoot root(machine_with(
      {{"fail.MsgWaitForMultipleObjectsEx", 5}, {"fail.MsgWaitForMultipleObjectsEx.times", 1}}));
  Drawing drawing;
  // This body ends only when the stop flag is set, and the test never sets it. That join() returns
  // at all shows that the owner did.
  OwnerRun run(stand_in_draw(End::AtStop, drawing));
  const std::string text = "MsgWaitForMultipleObjectsEx failed: " + win32_text(5);
  EXPECT_EQ(run.join(), std::unexpected(text));
  EXPECT_TRUE(drawing.ended);
  EXPECT_TRUE(run.stop().load());
  // One notice, from the owner, since a body that ends at the stop flag sends none.
  EXPECT_EQ(run.notices(), (std::vector<FirstFrameNotice>{FirstFrameNotice::failed(text)}));
}

struct CleanupCase {
  const char* knob;
  std::string cleanup;  // the system text the composition starts with
};

class MirrorOwnerCleanup : public testing::TestWithParam<CleanupCase> {};

TEST_P(MirrorOwnerCleanup, AFailedTeardownWinsAndShowsTheDrawingResult) {
  // Without a ".times" knob the call keeps failing for the whole run.
  test::ScopedRoot root(machine_with({{GetParam().knob, 5}}));
  Drawing drawing;
  OwnerRun run(stand_in_draw(End::AtStop, drawing));
  drawing.started.get_future().wait();
  run.request_stop();
  // The drawing ended well, yet the owner returns an error: the cleanup text leads and the
  // drawing's result is attached behind it.
  EXPECT_EQ(run.join(), std::unexpected("renderer window cleanup failed: " + GetParam().cleanup +
                                        "; drawing result=Ok(())"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MirrorOwnerCleanup,
    testing::Values(
        // The class then still has its window, so unregistering fails too: the destroy wins.
        CleanupCase{"fail.DestroyWindow", win32_text(5)},
        CleanupCase{"fail.UnregisterClassW", win32_text(5)}));

TEST(MirrorOwner, AWindowClosedFromOutsideEndsTheRendererAsFailed) {
  test::ScopedRoot root;
  test::DiagnosticsCapture capture;
  Drawing drawing;
  OwnerRun run(stand_in_draw(End::AtStop, drawing));
  drawing.started.get_future().wait();
  // Posted from the test thread and handled by the owner's message pump. No stop was requested, so
  // the close counts as a failure.
  ASSERT_TRUE(sim::post_message(drawing.window, sim::win32::kWmClose, 0, 0).has_value());

  const std::string text = "mirror window was closed";
  // No cleanup error: the teardown did not try to destroy the window again.
  EXPECT_EQ(run.join(), std::unexpected(text));
  EXPECT_EQ(run.notices(), (std::vector<FirstFrameNotice>{FirstFrameNotice::failed(text)}));
  EXPECT_EQ(run.events(), (std::vector<RendererNotice>{{RendererNotice::Error{text}}}));
  const auto texts = lifecycle_texts(capture);
  const std::string w = renderer_host::debug_window_handle(drawing.window);
  // A window that is already gone does not end the teardown early: the class is still
  // unregistered.
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "window=" + w + " UnregisterClassW return result=Ok(())"),
            texts.end());
}

TEST(MirrorOwner, ACloseAfterTheStopRequestIsACleanEnd) {
  test::ScopedRoot root;
  Drawing drawing;
  OwnerRun run(stand_in_draw(End::AtStopOnceWindowIsGone, drawing));
  drawing.started.get_future().wait();
  // The flag is set before the close is posted, so the owner sees the stop request when it handles
  // the message. The wake event is left alone, so that the close is what rouses it.
  run.stop().store(true);
  ASSERT_TRUE(sim::post_message(drawing.window, sim::win32::kWmClose, 0, 0).has_value());
  EXPECT_TRUE(run.join().has_value());
  EXPECT_TRUE(run.notices().empty());
  EXPECT_TRUE(run.events().empty());
}

}  // namespace
}  // namespace vorn::renderer
