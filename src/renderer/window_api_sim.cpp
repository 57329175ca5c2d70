/*
 * Implements the window calls on top of the simulated window system, so the pump and the guards
 * run without user32. Each function forwards to its counterpart, converts handles, messages and
 * rectangles between the two sets of types, and passes errors on where the signature has room for
 * them. No state is kept here; windows, classes, queues and hooks live in the simulation.
 */
#include <array>

#include "renderer/window_api.h"
#include "sim/windows.h"

namespace vorn::renderer::api {

std::expected<Module, SystemError> get_module_handle() { return sim::get_module_handle(); }

// The class style and the instance are ignored, and the atom returned on success is dropped
// because callers refer to the class by name.
std::expected<void, SystemError> register_class(const std::string& name, std::uint32_t,
                                                WindowProc procedure, Module) {
  auto atom = sim::register_class(name, procedure);
  if (!atom) return std::unexpected(atom.error());
  return {};
}

std::expected<void, SystemError> unregister_class(const std::string& name, Module) {
  return sim::unregister_class(name);
}

std::expected<WindowHandle, SystemError> create_window(const CreateWindowParams& params) {
  // The instance from params is not passed on; the simulation finds the class by its name alone.
  auto window = sim::create_window({.ex_style = params.ex_style,
                                    .class_name = params.class_name,
                                    .title = params.title,
                                    .style = params.style,
                                    .x = params.x,
                                    .y = params.y,
                                    .width = params.width,
                                    .height = params.height});
  if (!window) return std::unexpected(window.error());
  return static_cast<WindowHandle>(*window);
}

bool show_window(WindowHandle window, int command) {
  // A failed call reads the same as a window that was hidden before.
  return sim::show_window(window, command).value_or(false);
}

std::expected<void, SystemError> destroy_window(WindowHandle window) {
  return sim::destroy_window(window);
}

bool is_window(WindowHandle window) { return sim::is_window(window); }

std::int64_t def_window_proc(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

void post_quit_message(int exit_code) { sim::post_quit_message(exit_code); }

std::optional<Message> peek_message() {
  // Zero for the window and both filter bounds means any message of this thread. Removing it lets
  // the caller's loop advance until the queue is empty and nullopt comes back.
  auto message = sim::peek_message(0, 0, 0, sim::win32::kPmRemove);
  if (!message) return std::nullopt;
  return Message{static_cast<WindowHandle>(message->hwnd), message->message, message->wparam,
                 message->lparam, message->time};
}

void translate_and_dispatch(const Message& message) {
  const sim::Msg msg{message.window, message.message, message.wparam, message.lparam, message.time};
  (void)sim::translate_message(msg);
  (void)sim::dispatch_message(msg);
}

std::expected<void, SystemError> wait_for_wake_or_input(renderer_host::RendererWakeEvent& wake) {
  // native() must yield a simulated event here, as the cast is not checked.
  const std::array<sim::Event*, 1> events{static_cast<sim::Event*>(wake.native())};
  auto woke = sim::msg_wait_for_multiple_objects(
      events, sim::win32::kInfinite, sim::win32::kQsAllInput, sim::win32::kMwmoInputAvailable);
  if (!woke) return std::unexpected(woke.error());
  // Which of the event or the input ended the wait is not told, so the caller has to look at both.
  return {};
}

std::expected<Hook, SystemError> set_win_event_hook(std::uint32_t event_min,
                                                    std::uint32_t event_max,
                                                    WinEventProc procedure) {
  // The two zeros stand for every process and every thread; the out-of-context flag has events
  // delivered while the hooking thread retrieves messages.
  return sim::set_win_event_hook(event_min, event_max, procedure, 0, 0,
                                 sim::win32::kWinEventOutOfContext);
}

std::expected<void, SystemError> unhook_win_event(Hook hook) { return sim::unhook_win_event(hook); }

bool is_window_visible(WindowHandle window) { return sim::is_window_visible(window); }

std::expected<display::Rect, SystemError> get_window_rect(WindowHandle window) {
  auto rect = sim::get_window_rect(window);
  if (!rect) return std::unexpected(rect.error());
  return display::Rect{rect->left, rect->top, rect->right, rect->bottom};
}

void enum_windows(const std::function<bool(WindowHandle)>& visit) {
  auto windows = sim::enum_windows();
  // On failure visit is not called at all, so a taskbar search simply ends with nothing found.
  if (!windows) return;
  // The list is complete before the first visit, so a visit that changes the z-order does not
  // alter this walk.
  for (const sim::Hwnd window : *windows) {
    if (!visit(static_cast<WindowHandle>(window))) return;
  }
}

std::expected<std::u16string, SystemError> get_class_name(WindowHandle window,
                                                          std::size_t buffer_units) {
  return sim::get_class_name(window, buffer_units);
}

std::expected<void, SystemError> set_window_pos_topmost(WindowHandle window, std::int32_t x,
                                                        std::int32_t y, std::int32_t width,
                                                        std::int32_t height, std::uint32_t flags) {
  // The topmost handle fixes the z-order place; with the guard's flags the position and size
  // passed along are ignored.
  return sim::set_window_pos(window, sim::kHwndTopmost, x, y, width, height, flags);
}

}  // namespace vorn::renderer::api
