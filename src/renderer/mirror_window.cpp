/*
 * Runs a mirror window's whole life on the calling thread: it registers a class, shows a popup
 * over the target display, starts the guards, pumps messages while a second thread draws, then
 * undoes everything in reverse order. The draw thread sends its result through a channel and
 * signals the wake event, and the pump sleeps on that event and on window messages. Both sides
 * share one stop flag, which the pump sets on a quit message or a failed wait before waiting for
 * the draw side to end. Errors travel up as return values to renderer_owner_thread, which reports
 * them to the host.
 */
#include "renderer/mirror_window.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/thread_id.h"
#include "input/input_guard.h"
#include "platform/process_info.h"
#include "renderer/taskbar_guard.h"
#include "renderer/window_api.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::renderer {
namespace {

using renderer_host::debug_window_handle;
using renderer_host::FirstFrameNotice;
using renderer_host::RendererNotice;
using renderer_host::trace_renderer_lifecycle;

constexpr std::uint32_t kCsVRedraw = 0x0001, kCsHRedraw = 0x0002;
// A popup has no border or caption, so the rectangle given to create_window is the whole drawing
// area.
constexpr std::uint32_t kWsPopup = 0x80000000;
constexpr std::uint32_t kWsExTopmost = 0x00000008, kWsExToolWindow = 0x00000080,
                        kWsExNoActivate = 0x08000000;
constexpr int kSwShow = 5;
constexpr std::uint32_t kWmDestroy = 0x0002, kWmClose = 0x0010, kWmQuit = 0x0012;

// What the pump and the window procedure of this owner thread share: the stop flag, and whether
// the window was closed while nobody had asked the renderer to stop.
struct OwnerThreadState {
  std::atomic<bool>* stop = nullptr;
  bool closed_from_outside = false;
};
// The window procedure has no parameter for this state, so it is kept per thread. It is filled
// only while pump_messages runs.
thread_local OwnerThreadState owner_state;

// Does nothing outside the pump, where stop is null, or once stop is true, because the window's
// end was then asked for.
void note_close_from_outside() {
  if (owner_state.stop != nullptr && !owner_state.stop->load()) {
    owner_state.closed_from_outside = true;
  }
}

// Every error built here has the kind Failed; another kind can only come from the draw body's own
// result.
RendererExit failed(std::string text) { return {RendererExit::Kind::Failed, std::move(text)}; }

std::string call_failure(std::string_view label, const platform::SystemError& error) {
  return std::string(label) + " failed: " + error.to_display();
}

std::string debug_destroy(const std::expected<void, platform::SystemError>& result) {
  return result ? "Ok(())" : "Err(" + result.error().to_debug() + ")";
}

// Takes the draw result, whatever the pump ran into: the draw loop polls `stop`.
void await_draw_result(core::Receiver<DrawResult>& results) {
  while (true) {
    auto result = results.receive_until(core::steady_clock(),
                                        core::steady_clock().now() + std::chrono::seconds(1));
    // A timeout starts another one-second wait, so there is no overall limit. A disconnect ends it
    // too, as nothing more can arrive. The result is dropped because the caller reports its failed
    // wait instead.
    if (result || result.error() == core::ReceiveError::Disconnected) return;
  }
}

// The window's resources from the class on; undone in reverse order.
struct MirrorWindow {
  std::string class_name;
  api::Module instance = 0;
  WindowHandle window = 0;

  // For failed setups, where the first error is the one to report. With window still 0 only the
  // class is removed. The window goes first because Windows refuses to unregister a class that
  // still has windows.
  void destroy_quietly() const {
    if (window != 0) (void)api::destroy_window(window);
    (void)api::unregister_class(class_name, instance);
  }
};

}  // namespace

std::string debug_owner_result(const OwnerResult& result) {
  return result ? "Ok(())" : "Err(" + result.error().to_debug() + ")";
}

std::uint32_t refresh_millihz(const display::Display& display) {
  if (display.refresh_numerator == 0 || display.refresh_denominator == 0) return 60000;
  // The product needs 64 bits: 148500000/2475000 becomes 148500000000 / 2475000 = 60000. The
  // division rounds down, so 60000/1001 gives 59940.
  const std::uint64_t millihz =
      std::uint64_t{display.refresh_numerator} * 1000 / display.refresh_denominator;
  // Caps instead of wrapping: 5000000/1 would be 5000000000 and comes back as 4294967295.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(millihz, 0xFFFFFFFF));
}

std::string next_mirror_class_name() {
  // Atomic, so calls from different threads cannot get the same number; registering a class name
  // twice in one process would fail.
  static std::atomic<std::uint64_t> counter{1};
  return "VORNMirrorWindow-" + std::to_string(platform::current_process_id()) + "-" +
         std::to_string(counter.fetch_add(1));
}

std::int64_t mirror_wndproc(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                            std::int64_t lparam) {
  if (input::handle_window_message(message, wparam, lparam)) return 0;
  switch (message) {
    // The quit message tells the pump that the window is gone, whether through WM_CLOSE or a
    // direct destroy.
    case kWmDestroy: api::post_quit_message(0); return 0;
    case kWmClose:
      note_close_from_outside();
      (void)api::destroy_window(window);
      return 0;
    default: return api::def_window_proc(window, message, wparam, lparam);
  }
}

bool draw_thread(DrawContext context, const DrawBody& draw) {
  // Copied first, because context is moved into the draw body and the event is still needed
  // afterwards.
  const std::shared_ptr<renderer_host::RendererWakeEvent> wake = context.wake;
  bool abnormal = false;
  // An exception leaving a thread's function would end the process, so it becomes the return value
  // here and its text is lost.
  try {
    draw(std::move(context));
  } catch (...) {
    abnormal = true;
  }
  // A body that threw or returned without a result never woke the pump; without this the pump
  // would wait until some unrelated message came.
  if (wake) (void)wake->signal();
  return abnormal;
}

// Each round looks for the result, empties the message queue and then sleeps. It need not know
// whether the event or a message ended the sleep, since the next round checks both.
DrawResult pump_messages(core::Receiver<DrawResult>& results, std::atomic<bool>& stop,
                         renderer_host::RendererWakeEvent& wake) {
  while (true) {
    auto result = results.try_receive();
    if (result) {
      // The draw loop may end normally after such a close, so the closed window takes precedence
      // even over a successful result.
      if (owner_state.closed_from_outside)
        return std::unexpected(failed("mirror window was closed"));
      return std::move(*result);
    }
    if (result.error() == core::ReceiveError::Disconnected) {
      return std::unexpected(failed("renderer draw worker exited without a result"));
    }
    bool quit = false;
    while (const auto message = api::peek_message()) {
      if (message->message == kWmQuit) {
        quit = true;
        break;
      }
      api::translate_and_dispatch(*message);
    }
    if (quit) {
      // A window destroyed directly brings a quit without WM_CLOSE, so the check is repeated here.
      // It must come before the store, or the close would look like a requested stop.
      note_close_from_outside();
      stop.store(true);
      // Goes back for the result instead of returning, because the draw thread may still be
      // drawing to the window. The quit message is already off the queue and is not seen again.
      continue;
    }
    if (!stop.load()) input::flush_captured_move();
    if (auto woke = api::wait_for_wake_or_input(wake); !woke) {
      // The pump cannot sleep any more, so it stops the draw loop and waits without dispatching
      // messages. The wait error is reported in place of the draw result.
      stop.store(true);
      await_draw_result(results);
      return std::unexpected(failed(call_failure("MsgWaitForMultipleObjectsEx", woke.error())));
    }
  }
}

DrawResult run_message_pump(const DrawSetup& setup, const DrawBody& draw) {
  auto [sender, results] = core::make_channel<DrawResult>();
  DrawContext context{
      setup.window,          setup.source,      setup.target_width, setup.target_height,
      setup.refresh_millihz, setup.rendering,   setup.stop,         setup.first_frame,
      setup.event_sink,      std::move(sender), setup.wake};
  std::atomic<bool>& stop = *setup.stop;
  renderer_host::RendererWakeEvent& wake = *setup.wake;
  const std::string name = debug_window_handle(setup.window);

  std::promise<bool> abnormal_promise;
  std::future<bool> abnormal = abnormal_promise.get_future();
  // Numbered here, so that the pump starts without waiting for the draw thread to run.
  const std::uint64_t draw_id = core::reserve_runtime_thread_id();
  std::thread thread;
  try {
    // The promise and draw are captured by reference, so this function must not return before the
    // join. The context, with its sender, is moved in so that the channel disconnects when the
    // worker lets go of it.
    thread = std::thread([&, draw_id, context = std::move(context)]() mutable {
      core::adopt_runtime_thread_id(draw_id);
      abnormal_promise.set_value(draw_thread(std::move(context), draw));
    });
  } catch (const std::system_error& error) {
    return std::unexpected(
        failed("failed to start renderer draw thread: " + std::string(error.what())));
  }
  trace_renderer_lifecycle("message-pump enter window=" + name +
                           " draw=" + core::debug_thread_id(draw_id));

  // Cleared again right after the pump, so no pointer to stop is left behind and the owner's own
  // DestroyWindow does not count as a close from outside.
  owner_state = {&stop, false};
  DrawResult result = pump_messages(results, stop, wake);
  owner_state = {};
  trace_renderer_lifecycle(
      "message-pump return window=" + name +
      " result=" + (result ? std::string("Ok(())") : "Err(" + result.error().to_debug() + ")") +
      "; draw join enter");
  thread.join();
  // The promise was set before the thread ended, so this does not block. A throw overrides even a
  // result that was already sent.
  if (abnormal.get()) return std::unexpected(failed("renderer draw worker panicked"));
  trace_renderer_lifecycle("draw join return window=" + name);
  return result;
}

OwnerResult create_mirror_window(const display::Display& target, const display::Display& source,
                                 const config::RenderingOptions& rendering,
                                 const std::shared_ptr<std::atomic<bool>>& stop,
                                 const std::shared_ptr<renderer_host::RendererWakeEvent>& wake,
                                 const core::Sender<FirstFrameNotice>& first_frame,
                                 const std::function<void(RendererNotice)>& event_sink,
                                 const DrawBody& draw) {
  const std::uint32_t millihz = refresh_millihz(target);
  const display::Rect& rect = target.rect;

  const auto module = api::get_module_handle();
  if (!module) return std::unexpected(failed(call_failure("GetModuleHandleW", module.error())));
  MirrorWindow mirror{next_mirror_class_name(), *module, 0};
  if (auto registered = api::register_class(mirror.class_name, kCsHRedraw | kCsVRedraw,
                                            mirror_wndproc, mirror.instance);
      !registered) {
    return std::unexpected(failed(call_failure("RegisterClassW", registered.error())));
  }

  trace_renderer_lifecycle("CreateWindowExW enter");
  // The size is the difference of the edges: a display from 1920 to 4480 gives x 1920 and width
  // 2560.
  const auto window =
      api::create_window({.ex_style = kWsExNoActivate | kWsExToolWindow | kWsExTopmost,
                          .class_name = mirror.class_name,
                          .title = "VORN",
                          .style = kWsPopup,
                          .x = rect.left,
                          .y = rect.top,
                          .width = rect.right - rect.left,
                          .height = rect.bottom - rect.top,
                          .instance = mirror.instance});
  if (!window) {
    mirror.destroy_quietly();
    return std::unexpected(failed(call_failure("CreateWindowExW", window.error())));
  }
  mirror.window = *window;
  const std::string name = debug_window_handle(mirror.window);
  trace_renderer_lifecycle("CreateWindowExW return window=" + name + "; ShowWindow enter");
  (void)api::show_window(mirror.window, kSwShow);

  trace_renderer_lifecycle("window=" + name + " ShowWindow return; InputGuard::start enter");
  auto input_guard =
      input::InputGuard::start(mirror.window, target.rect, source.rect, mirror.instance);
  // From here on, a failure undoes by hand what was set up before it, newest first.
  if (!input_guard) {
    mirror.destroy_quietly();
    return std::unexpected(failed(input_guard.error()));
  }
  trace_renderer_lifecycle("window=" + name + " InputGuard::start return; TaskbarGuard::new enter");
  auto taskbar_guard = TaskbarGuard::create(mirror.window);
  if (!taskbar_guard) {
    input_guard->drop();
    mirror.destroy_quietly();
    return std::unexpected(failed(taskbar_guard.error()));
  }
  trace_renderer_lifecycle("window=" + name + " TaskbarGuard::new return");

  const DrawSetup setup{mirror.window,
                        source.rect,
                        static_cast<std::uint32_t>(rect.right - rect.left),
                        static_cast<std::uint32_t>(rect.bottom - rect.top),
                        millihz,
                        rendering,
                        stop,
                        wake,
                        first_frame,
                        event_sink};
  DrawResult drawing = run_message_pump(setup, draw);

  trace_renderer_lifecycle("window=" + name + " TaskbarGuard drop enter");
  // Both guards are dropped explicitly because their destructors would run only after the window
  // and class are gone.
  taskbar_guard->drop();
  trace_renderer_lifecycle("window=" + name + " TaskbarGuard drop return; InputGuard drop enter");
  input_guard->drop();
  trace_renderer_lifecycle("window=" + name + " InputGuard drop return; DestroyWindow enter");
  // Starts as success. After a close the window no longer exists and a second destroy would fail,
  // so only the class is left to remove.
  std::expected<void, platform::SystemError> destroyed;
  if (api::is_window(mirror.window)) destroyed = api::destroy_window(mirror.window);
  trace_renderer_lifecycle("window=" + name + " DestroyWindow return result=" +
                           debug_destroy(destroyed) + "; UnregisterClassW enter");
  const auto unregistered = api::unregister_class(mirror.class_name, mirror.instance);
  trace_renderer_lifecycle("window=" + name +
                           " UnregisterClassW return result=" + debug_destroy(unregistered));

  // A failed destroy is reported ahead of a failed unregister, since a living window also keeps
  // its class from being removed.
  const platform::SystemError* cleanup = !destroyed      ? &destroyed.error()
                                         : !unregistered ? &unregistered.error()
                                                         : nullptr;
  if (cleanup == nullptr) return drawing;
  // This replaces even a successful or retryable drawing result with a Failed one; the earlier
  // result survives only in the text.
  return std::unexpected(failed("renderer window cleanup failed: " + cleanup->to_display() +
                                "; drawing result=" + debug_owner_result(drawing)));
}

renderer_host::RendererOwnerResult renderer_owner_thread(
    renderer_host::RendererStartRequest request, const DrawBody& draw) {
  trace_renderer_lifecycle("owner enter source=" + request.source.to_debug() +
                           " target=" + request.target.to_debug());
  const OwnerResult result =
      create_mirror_window(request.target, request.source, request.rendering, request.stop,
                           request.wake, request.first_frame, request.event_sink, draw);
  trace_renderer_lifecycle("owner return result=" + debug_owner_result(result));
  if (result) return {};
  const RendererExit& exit = result.error();
  // An exit of another kind is told through first_frame alone and counts as a normal end of the
  // thread. Failed also goes to event_sink and into the return value.
  const bool fatal = exit.kind == RendererExit::Kind::Failed;
  (void)request.first_frame.send(fatal ? FirstFrameNotice::failed(exit.text)
                                       : FirstFrameNotice::retryable(exit.text));
  if (!fatal) return {};
  request.event_sink(RendererNotice{RendererNotice::Error{exit.text}});
  return std::unexpected(exit.text);
}

}  // namespace vorn::renderer
