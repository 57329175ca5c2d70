/*
 * Implements the guard's input calls over the simulated machine, so the guard code runs unchanged
 * without Windows. Calls go down through SimInputApi, which converts arguments and results between
 * the input and sim types and hands errors on as they came. Events come back up through the two
 * procedures that set_hook installs, which pass them to the guard's hooks and return its verdict.
 * Random bytes are the exception: they come from the operating system, unless a knob asks for a
 * failure.
 */
#include <sys/random.h>

#include <cerrno>

#include "input/input_api.h"
#include "input/input_guard.h"
#include "sim/input.h"
#include "sim/live_state.h"
#include "sim/windows.h"

namespace vorn::input {
namespace {

using platform::SystemError;

// Copies the simulated event into the guard's own type and turns the answer into a hook result: 1
// swallows the event, 0 lets it go on. The fields are matched by position, so their order must
// follow MouseHookEvent.
std::int64_t mouse_procedure(int code, std::uint64_t message, const sim::MouseHookData& data) {
  const MouseHookEvent event{
      {data.x, data.y}, data.mouse_data, data.flags, data.time, data.extra_info};
  return mouse_hook(code, static_cast<std::uint32_t>(message), event) == HookAction::kDrop ? 1 : 0;
}

std::int64_t keyboard_procedure(int code, std::uint64_t message,
                                const sim::KeyboardHookData& data) {
  const KeyboardHookEvent event{data.vk_code, data.scan_code, data.flags, data.time,
                                data.extra_info};
  return keyboard_hook(code, static_cast<std::uint32_t>(message), event) == HookAction::kDrop ? 1
                                                                                              : 0;
}

// STATUS_UNSUCCESSFUL, what the "random.fail" knob makes the random source report.
constexpr std::int32_t kStatusUnsuccessful = static_cast<std::int32_t>(0xC0000001);

// Reads the snapshot on every call, so a changed knob takes effect at the next request. Without a
// snapshot or without the knob, the source works normally.
bool random_fails() {
  const auto machine = sim::read_machine_snapshot();
  return machine && sim::knob(**machine, "random.fail").value_or(0) != 0;
}

class SimInputApi final : public InputApi {
 public:
  // The module handle is ignored, as the simulated hooks need only the procedure.
  std::expected<HookHandle, SystemError> set_hook(HookKind kind, std::uintptr_t) override {
    auto hook = kind == HookKind::kMouse ? sim::set_mouse_hook(mouse_procedure)
                                         : sim::set_keyboard_hook(keyboard_procedure);
    if (!hook) return std::unexpected(hook.error());
    return static_cast<HookHandle>(*hook);
  }
  std::expected<void, SystemError> unhook(HookHandle hook) override {
    return sim::unhook_windows_hook(hook);
  }
  std::expected<void, SystemError> send_input(const MouseInput& input) override {
    return sim::send_mouse_input(
        {input.dx, input.dy, input.mouse_data, input.flags, input.extra_info});
  }
  std::expected<void, SystemError> register_raw_mouse(WindowHandle target,
                                                      std::uint32_t flags) override {
    return sim::register_raw_mouse(target, flags);
  }
  RawMouseRead get_raw_input_data(std::int64_t raw_input) override {
    sim::RawMouseData raw;
    // The returned value travels with the fields, so the caller can judge whether they were
    // filled.
    const std::uint32_t returned = sim::get_raw_input_data(raw_input, raw);
    return {returned, raw.type, raw.flags, raw.button_flags, raw.last_x, raw.last_y};
  }
  std::uint32_t get_message_time() override { return sim::get_message_time(); }
  std::expected<void, SystemError> post_message(WindowHandle window, std::uint32_t message,
                                                std::uint64_t wparam,
                                                std::int64_t lparam) override {
    return sim::post_message(window, message, wparam, lparam);
  }
  std::int16_t get_async_key_state(std::uint32_t vk_code) override {
    return sim::get_async_key_state(vk_code);
  }
  std::expected<void, SystemError> set_timer(WindowHandle window, std::uint64_t id,
                                             std::uint32_t elapse_ms) override {
    // Only success or failure is passed on, since the interface promises no timer id.
    if (auto set = sim::set_timer(window, id, elapse_ms); !set) return std::unexpected(set.error());
    return {};
  }
  std::expected<void, SystemError> kill_timer(WindowHandle window, std::uint64_t id) override {
    return sim::kill_timer(window, id);
  }
  WindowHandle window_from_point(Point point) override {
    return sim::window_from_point(point.x, point.y);
  }
  WindowHandle get_root_ancestor(WindowHandle window) override {
    return sim::get_root_ancestor(window);
  }
  // The system's random source; the knob "random.fail" makes it fail.
  std::expected<std::array<std::uint8_t, 8>, std::int32_t> gen_random() override {
    if (random_fails()) return std::unexpected(kStatusUnsuccessful);
    std::array<std::uint8_t, 8> bytes{};
    // getrandom gives -1 on an error and may give fewer bytes than asked for. Both count as
    // failure, so a partly filled array is never handed out as random. The cast keeps the
    // comparison signed, so that -1 is not converted to a huge count.
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      return std::unexpected(kStatusUnsuccessful);
    return bytes;
  }
};

}  // namespace

// One object serves all callers. It has no fields, and the language makes its first construction
// safe between threads.
InputApi& system_input_api() {
  static SimInputApi api;
  return api;
}

}  // namespace vorn::input
