/*
 * Runs a thread with a hidden window that hears of session, power and desktop changes and turns
 * them into a published word and controller messages. The window procedure and the hook only queue
 * entries; drain_pending applies them on the same thread, stores the word, notifies the controller
 * and adjusts the recheck timer. The starter waits on a report channel until setup has succeeded
 * or failed. Stopping goes through an event that the thread waits on together with its input, and
 * the owner joins before closing it.
 */
#include "controller/desktop/desktop_monitor.h"

#include <deque>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "controller/desktop/desktop_rules.h"
#include "core/channel.h"
#include "core/thread_slot.h"
#include "diagnostics/logger.h"
#include "platform/process_info.h"
#include "platform/thread_name.h"

namespace vorn::controller::desktop {

using diagnostics::Level;
using mapping::ControllerMessage;

namespace {

using StartReport = std::expected<void, std::string>;

// Styles of the hidden top-level window: no taskbar button, never activated.
constexpr std::uint32_t kWsPopup = 0x80000000, kWsExToolWindow = 0x00000080,
                        kWsExNoActivate = 0x08000000;

void log(Level level, std::string_view message) {
  diagnostics::log_event(level, "desktop-monitor", "desktop-state", std::nullopt, message);
}

// Builds texts such as "SetTimer(desktop recheck) failed: " followed by the system error; the
// label names the call, and where useful its purpose.
std::string failure(std::string_view label, const platform::SystemError& error) {
  return std::string(label) + " failed: " + error.to_display();
}

// What the window procedure and the WinEvent callback queued; both run on the monitor thread
// while it retrieves messages, and only that thread drains it. It exists while the thread runs.
thread_local core::ThreadSlot<std::deque<Entry>> pending;

// Queues and returns without touching the state, because Windows can call it from inside other
// calls, such as window creation. A reply without a result goes to default handling.
std::int64_t desktop_monitor_wndproc(api::Window window, std::uint32_t message,
                                     std::uint64_t wparam, std::int64_t lparam) {
  const WindowReply reply = window_reply(message, wparam);
  // The slot is tested because a message may arrive while no queue exists; such an event is
  // dropped.
  if (reply.queued && pending) pending->push_back({*reply.queued});
  return reply.result ? *reply.result : api::def_window_proc(window, message, wparam, lparam);
}

void desktop_switch_hook(api::Hook, std::uint32_t event, api::Window, std::int32_t, std::int32_t,
                         std::uint32_t, std::uint32_t event_time_ms) {
  // The event time travels with the entry so that apply_entry can recognise the same switch
  // reported twice.
  if (event == messages::kEventSystemDesktopSwitch && pending)
    pending->push_back({DesktopEvent::Switched, event_time_ms});
}

// Asks whether the desktop of the calling thread is the one receiving input. A failed query is
// logged and counts as not usable, so an unknown state never permits capture.
bool input_desktop_usable() {
  const auto desktop = api::get_thread_desktop(platform::current_thread_id());
  if (!desktop) {
    log(Level::Error, failure("GetThreadDesktop", desktop.error()));
    return false;
  }
  const auto receives_input = api::desktop_receives_input(*desktop);
  if (!receives_input) {
    log(Level::Error, failure("GetUserObjectInformationW(UOI_IO)", receives_input.error()));
    return false;
  }
  return *receives_input;
}

// What the thread holds from the class registration on; absent parts are skipped at release.
struct WindowResources {
  // Carries the thread id, so that two monitors alive in one process do not register the same
  // class name.
  std::string class_name;
  api::Module instance = 0;
  std::optional<api::Window> window;
  // A flag is enough here, since this registration is undone through the window and has no handle
  // of its own.
  bool session_registered = false;
  std::optional<api::PowerNotify> power;
  std::optional<api::Hook> hook;
};

// Releases in reverse order of creation. The notifications go while their window still exists, and
// the window goes before its class, which Windows will not unregister while a window uses it. A
// failure is logged and the remaining steps still run. The class is unregistered unconditionally,
// so call this only after its registration succeeded.
void destroy_desktop_monitor_window(WindowResources& resources) {
  const auto logged = [](std::string_view label,
                         const std::expected<void, api::SystemError>& done) {
    if (!done) log(Level::Error, failure(label, done.error()));
  };
  if (resources.hook) logged("UnhookWinEvent", api::unhook_win_event(*resources.hook));
  if (resources.power)
    logged("UnregisterSuspendResumeNotification",
           api::unregister_suspend_resume_notification(*resources.power));
  if (resources.session_registered && resources.window)
    logged("WTSUnRegisterSessionNotification",
           api::wts_unregister_session_notification(*resources.window));
  if (resources.window)
    logged("DestroyWindow(desktop monitor)", api::destroy_window(*resources.window));
  logged("UnregisterClassW(desktop monitor)",
         api::unregister_class(resources.class_name, resources.instance));
}

// What the starter hands to the thread. The senders belong to the thread, so its end also closes
// its side of the report channel; the word is shared with its readers.
struct Context {
  mapping::ControllerSender controller;
  core::Sender<StartReport> report;
  std::shared_ptr<mapping::DesktopRevision> word;
  api::Event* stop;  // owned by the DesktopMonitor, closed only after the join
};

std::expected<void, std::string> schedule_desktop_recheck(MonitorState& state, api::Window window,
                                                          bool arm) {
  switch (schedule_recheck(state, arm)) {
    // The result is ignored because Kill is also returned when no timer is running, and KillTimer
    // fails then.
    case TimerAction::Kill: (void)api::kill_timer(window, kRecheckTimerId); break;
    case TimerAction::Set:
      // Without the timer an unusable desktop might never be probed again, so this failure ends
      // the monitor.
      if (auto set = api::set_timer(window, kRecheckTimerId, kRecheckPeriodMs); !set)
        return std::unexpected(failure("SetTimer(desktop recheck)", set.error()));
      break;
    case TimerAction::Leave: break;
  }
  return {};
}

// Applies the queued entries in arrival order. Each is removed before it is applied, and an error
// from the timer ends the drain and with it the thread's loop.
std::expected<void, std::string> drain_pending(MonitorState& state, const Context& context,
                                               api::Window window) {
  while (!pending->empty()) {
    const Entry entry = pending->front();
    pending->pop_front();
    const EntryOutcome outcome = apply_entry(state, entry, input_desktop_usable);
    // A skipped entry, such as a leftover recheck tick, changes neither the word nor the timer.
    if (!outcome.applied) continue;
    // Stored before the controller is told, so that a receiver of the message finds this word or a
    // newer one.
    context.word->store(outcome.word);
    if (outcome.log) {
      // A log text exists only when the revision or the permission changed, so the same test keeps
      // the controller from hearing of entries without effect.
      log(Level::Info, *outcome.log);
      (void)context.controller.send({ControllerMessage::Desktop{entry.event}});
    }
    if (auto scheduled = schedule_desktop_recheck(state, window, outcome.arm); !scheduled)
      return scheduled;
  }
  return {};
}

// Sleeps until the stop event or input, then empties the message queue before it waits again.
// Returns success only for a stop; any error is passed up and becomes a monitor failure.
std::expected<void, std::string> run_loop(MonitorState& state, const Context& context,
                                          api::Window window) {
  for (;;) {
    const auto woke = api::wait_for_event_or_input(*context.stop);
    if (!woke)
      return std::unexpected(failure("MsgWaitForMultipleObjectsEx(desktop monitor)", woke.error()));
    if (*woke == 0) return {};
    for (;;) {
      const auto message = api::peek_message();
      if (message) api::dispatch_message(*message);
      // Drained even when no message came back: the hook callback runs inside peek_message and can
      // queue an entry while the peek itself returns nothing. Breaking first would leave that
      // entry waiting until the next wake-up.
      if (auto drained = drain_pending(state, context, window); !drained) return drained;
      if (!message) break;
    }
  }
}

// Steps 3 to 9 of the setup, then the loop; the caller releases what was created.
std::expected<void, std::string> run_window(MonitorState& state, const Context& context,
                                            WindowResources& resources) {
  auto window = api::create_window({.ex_style = kWsExNoActivate | kWsExToolWindow,
                                    .class_name = resources.class_name,
                                    .title = "VORN Desktop Monitor",
                                    .style = kWsPopup,
                                    .instance = resources.instance});
  if (!window) return std::unexpected(failure("CreateWindowExW(desktop monitor)", window.error()));
  // Each resource is recorded as soon as it exists, so that an error in a later step still
  // releases it.
  resources.window = *window;
  if (auto registered = api::wts_register_session_notification(*window); !registered)
    return std::unexpected(failure("WTSRegisterSessionNotification", registered.error()));
  resources.session_registered = true;
  auto power = api::register_suspend_resume_notification(*window);
  if (!power) return std::unexpected(failure("RegisterSuspendResumeNotification", power.error()));
  resources.power = *power;
  auto hook = api::set_win_event_hook(messages::kEventSystemDesktopSwitch,
                                      messages::kEventSystemDesktopSwitch, desktop_switch_hook);
  if (!hook)
    return std::unexpected(failure("SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH)", hook.error()));
  resources.hook = *hook;

  // Read only after the registrations, so that a change during setup is either seen here or
  // already on its way as an event.
  state.usable = input_desktop_usable();
  // Published before the success report, so that the word is valid once start_desktop_monitor
  // returns.
  context.word->store(state.word());
  // Arms the first round of rechecks when the desktop starts out unusable; when it is usable, no
  // timer is set.
  if (auto scheduled = schedule_desktop_recheck(state, *window, true); !scheduled) return scheduled;
  (void)context.report.send(StartReport{});
  return run_loop(state, context, *window);
}

std::expected<void, std::string> desktop_monitor_thread(MonitorState& state,
                                                        const Context& context) {
  const auto module = api::get_module_handle();
  if (!module) return std::unexpected(failure("GetModuleHandleW(desktop monitor)", module.error()));
  WindowResources resources;
  resources.class_name = "VORN.DesktopMonitor." + std::to_string(platform::current_thread_id());
  resources.instance = *module;
  if (auto registered =
          api::register_class(resources.class_name, resources.instance, desktop_monitor_wndproc);
      !registered)
    return std::unexpected(failure("RegisterClassW(desktop monitor)", registered.error()));
  // The queue has to exist before the window does and outlast its destruction, since both send
  // messages to the window procedure. What is still queued at the end is discarded.
  pending = std::deque<Entry>{};
  auto result = run_window(state, context, resources);
  destroy_desktop_monitor_window(resources);
  pending.reset();
  return result;
}

// A requested stop ends quietly. A failure, whether in setup or later in the loop, withdraws
// permission in the word first, then goes to the log, the controller and the report channel. After
// a successful start nobody receives that report, so its send result is ignored.
void desktop_monitor_main(Context context) {
  MonitorState state;
  auto result = desktop_monitor_thread(state, context);
  if (result) return;
  context.word->store(fail_monitor(state));
  log(Level::Error, result.error());
  (void)context.controller.send({ControllerMessage::Desktop{DesktopEvent::MonitorFailed}});
  (void)context.report.send(std::unexpected(result.error()));
}

}  // namespace

DesktopMonitor::DesktopMonitor(std::shared_ptr<mapping::DesktopRevision> word, api::EventPtr stop,
                               std::shared_ptr<std::atomic<bool>> panicked, std::thread thread)
    : word_(std::move(word)),
      stop_(std::move(stop)),
      panicked_(std::move(panicked)),
      thread_(std::move(thread)) {}

// Signals, joins and then closes, in that order, because the thread waits on the same event
// through a raw pointer.
DesktopMonitor::~DesktopMonitor() {
  if (!stop_) return;  // moved from
  if (auto set = api::set_event(*stop_); !set)
    log(Level::Error, failure("SetEvent(desktop monitor stop)", set.error()));
  if (thread_.joinable()) thread_.join();
  if (panicked_->load()) log(Level::Error, "desktop monitor thread panicked");
  // Released from the EventPtr and closed by hand, since its deleter would discard the error that
  // is logged here.
  if (auto closed = api::close_handle(stop_.release()); !closed)
    log(Level::Error, failure("CloseHandle(desktop monitor stop)", closed.error()));
}

std::expected<DesktopMonitor, std::string> start_desktop_monitor(
    mapping::ControllerSender controller) {
  // Manual reset keeps the signal set once given, so the thread sees it even if it is busy with
  // messages at that moment.
  auto created = api::create_event(true, false);
  if (!created) return std::unexpected(failure("CreateEventW(desktop monitor)", created.error()));
  api::EventPtr stop(*created);
  auto word = std::make_shared<mapping::DesktopRevision>(0);
  auto [report_sender, report] = core::make_channel<StartReport>();
  auto panicked = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    // The thread gets a plain pointer to the event. It stays valid when `stop` moves into the
    // monitor, because only the owning pointer moves.
    thread = std::thread(
        [context = Context{std::move(controller), std::move(report_sender), word, stop.get()},
         panicked]() mutable {
          platform::set_current_thread_name("vorn-desktop");
          try {
            desktop_monitor_main(std::move(context));
          } catch (...) {
            panicked->store(true);
          }
        });
  } catch (const std::system_error& error) {
    // No thread exists here, so `stop` simply closes the event on return.
    return std::unexpected(std::string("desktop monitor thread creation failed: ") + error.what());
  }
  // From here on the thread has an owner, so each error return below also stops and joins it.
  DesktopMonitor monitor(std::move(word), std::move(stop), std::move(panicked), std::move(thread));
  for (;;) {
    // There is no deadline. A receive error other than Disconnected leads to another wait.
    auto received = report.receive_until(core::steady_clock(), core::TimePoint::max());
    if (received) {
      if (*received) return monitor;
      return std::unexpected(received->error());  // dropping `monitor` stops the thread
    }
    if (received.error() == core::ReceiveError::Disconnected)
      return std::unexpected(
          std::string("desktop monitor startup failed: receiving on a closed channel"));
  }
}

}  // namespace vorn::controller::desktop
