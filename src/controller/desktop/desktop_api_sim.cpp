/*
 * Carries out the desktop monitor's system calls on the simulated machine by forwarding them to
 * the sim layer. The functions keep no state of their own, and only the event needs a wrapper
 * type, because the shared header leaves Event undefined. Errors from the sim layer come back
 * unchanged, while arguments and results that one side has no use for are dropped here.
 */
#include <array>

#include "controller/desktop/desktop_api.h"
#include "sim/desktop_session.h"
#include "sim/windows.h"

namespace vorn::controller::desktop::api {

// Owns the simulated event, so deleting the wrapper ends the event too. Portable code handles it
// only by pointer or reference.
struct Event {
  std::unique_ptr<sim::Event> event;
};

std::expected<Event*, SystemError> create_event(bool manual_reset, bool initially_set) {
  auto event = sim::create_event(manual_reset, initially_set);
  if (!event) return std::unexpected(event.error());
  // The raw pointer hands ownership to the caller, who must end it with close_handle, usually
  // through an EventPtr.
  return new Event{std::move(*event)};
}

std::expected<void, SystemError> set_event(Event& event) {
  event.event->set();
  return {};
}

// Deleting cannot report an error, so the result is unconditional success. The pointer is dead
// afterwards and must not be closed a second time.
std::expected<void, SystemError> close_handle(Event* event) {
  delete event;
  return {};
}

std::expected<Module, SystemError> get_module_handle() { return sim::get_module_handle(); }

// The instance is ignored here and in unregister_class, so the name alone has to tell classes
// apart.
std::expected<void, SystemError> register_class(const std::string& name, Module,
                                                WindowProc procedure) {
  auto atom = sim::register_class(name, procedure);
  // The atom serves only to tell success from failure, since windows are created by class name.
  if (!atom) return std::unexpected(atom.error());
  return {};
}

std::expected<void, SystemError> unregister_class(const std::string& name, Module) {
  return sim::unregister_class(name);
}

std::expected<Window, SystemError> create_window(const CreateWindowParams& params) {
  return sim::create_window({.ex_style = params.ex_style,
                             .class_name = params.class_name,
                             .title = params.title,
                             .style = params.style});
}

std::expected<void, SystemError> destroy_window(Window window) {
  return sim::destroy_window(window);
}

std::int64_t def_window_proc(Window window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

std::expected<void, SystemError> wts_register_session_notification(Window window) {
  return sim::wts_register_session_notification(window);
}

std::expected<void, SystemError> wts_unregister_session_notification(Window window) {
  return sim::wts_unregister_session_notification(window);
}

std::expected<PowerNotify, SystemError> register_suspend_resume_notification(Window window) {
  return sim::register_suspend_resume_notification(window);
}

std::expected<void, SystemError> unregister_suspend_resume_notification(PowerNotify handle) {
  return sim::unregister_suspend_resume_notification(handle);
}

std::expected<Hook, SystemError> set_win_event_hook(std::uint32_t event_min,
                                                    std::uint32_t event_max,
                                                    WinEventProc procedure) {
  return sim::set_win_event_hook(event_min, event_max, procedure, 0, 0,
                                 sim::win32::kWinEventOutOfContext);
}

std::expected<void, SystemError> unhook_win_event(Hook hook) { return sim::unhook_win_event(hook); }

std::expected<Desktop, SystemError> get_thread_desktop(std::uint32_t thread_id) {
  return sim::get_thread_desktop(thread_id);
}

std::expected<bool, SystemError> desktop_receives_input(Desktop desktop) {
  return sim::desktop_receives_input(desktop);
}

std::expected<std::uint32_t, SystemError> wait_for_event_or_input(Event& event) {
  // The array borrows the event, which must outlive the wait. As the event is the sole entry, its
  // index is 0, the value run_loop takes as the stop signal.
  const std::array<sim::Event*, 1> events{event.event.get()};
  return sim::msg_wait_for_multiple_objects(events, sim::win32::kInfinite, sim::win32::kQsAllInput,
                                            sim::win32::kMwmoInputAvailable);
}

std::optional<Message> peek_message() {
  // Zeros mean no window and no message range filter. Removing the message is what lets a loop of
  // peeks reach the end of the queue.
  auto message = sim::peek_message(0, 0, 0, sim::win32::kPmRemove);
  if (!message) return std::nullopt;
  return Message{message->hwnd, message->message, message->wparam, message->lparam, message->time};
}

void dispatch_message(const Message& message) {
  (void)sim::dispatch_message(
      {message.window, message.message, message.wparam, message.lparam, message.time});
}

std::expected<void, SystemError> set_timer(Window window, std::uint64_t id,
                                           std::uint32_t elapse_ms) {
  auto set = sim::set_timer(window, id, elapse_ms);
  // The value returned on success is not needed, because the caller chose the timer id itself.
  if (!set) return std::unexpected(set.error());
  return {};
}

std::expected<void, SystemError> kill_timer(Window window, std::uint64_t id) {
  return sim::kill_timer(window, id);
}

}  // namespace vorn::controller::desktop::api
