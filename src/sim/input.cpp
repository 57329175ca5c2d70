/*
 * Simulates mouse and keyboard input: low-level hooks, raw input, key state, cursor moves, and
 * button and wheel messages. An event runs through this process's hooks and then those of other
 * processes, and moves the cursor, changes a key or reaches a window only when none of them
 * swallows it. Other processes are asked by a delivery, and their answer is matched to the waiting
 * request by its id. The hooks, keys, raw target and waiting requests share one State under one
 * mutex, which is released before hooks run or messages are posted.
 */
#include "sim/input.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process_info.h"
#include "sim/cursor.h"
#include "sim/internal/window_table.h"
#include "sim/live_state.h"
#include "sim/monitors.h"

namespace vorn::sim {
namespace {

using platform::SystemError;

// Windows removes a low-level hook that does not answer in time; here the event goes on to
// the next hook.
constexpr std::chrono::milliseconds kHookTimeout{5000};

constexpr std::uint32_t kWmKeyDown = 0x0100, kWmKeyUp = 0x0101;
constexpr std::uint64_t kMkLButton = 0x1, kMkRButton = 0x2, kMkShift = 0x4, kMkControl = 0x8,
                        kMkMButton = 0x10, kMkXButton1 = 0x20, kMkXButton2 = 0x40;
constexpr std::uint32_t kVkControl = 0x11;

// One of the two procedures is set and the other null; chain() tells the kinds apart by that. The
// procedure runs on the thread that installed it.
struct LowLevelHook {
  HookHandle handle;
  MouseHookProc mouse;
  KeyboardHookProc keyboard;
  std::uint32_t thread_id;
};

struct State {
  std::mutex mutex;
  std::vector<LowLevelHook> hooks;  // in installation order
  HookHandle next_hook = 0x20001;
  // 0 while no window takes raw input.
  Hwnd raw_target = 0;
  // By virtual-key code, mouse buttons included. Changed only by events that passed the hooks.
  std::array<bool, 256> keys{};
  // Keyboard events this process raised, waiting for other processes' hooks: by request id,
  // whether the event passed them once they answered.
  std::map<std::uint64_t, std::optional<bool>> answers;
  std::uint64_t next_request = 1;
  std::condition_variable answered;
};

State& state() {
  static State* const instance = new State;
  return *instance;
}

// A missing snapshot or knob means no rejection.
bool uipi_rejects() {
  const auto machine = read_machine_snapshot();
  return machine && knob(**machine, "input.uipi_reject").value_or(0) != 0;
}

struct ButtonInfo {
  std::uint32_t down_message, up_message;
  std::uint32_t down_flag, up_flag;
  // The button's index in State::keys.
  std::uint32_t vk;
  std::uint16_t raw_down, raw_up;  // RI_MOUSE_*_BUTTON_DOWN / _UP
  std::uint64_t mk;
  // 0 for the other buttons, which also means that mouse_data is not compared for them.
  std::uint32_t x_button;  // 1 or 2 for the X buttons
};

// Ordered by the value of MouseButton, which button_flags() and button_data() use as the index.
// The two X buttons share messages and event flags and differ by x_button.
constexpr std::array<ButtonInfo, 5> kButtons{{
    {win32::kWmLButtonDown, win32::kWmLButtonUp, win32::kMouseEventLeftDown,
     win32::kMouseEventLeftUp, win32::kVkLButton, 0x1, 0x2, kMkLButton, 0},
    {win32::kWmRButtonDown, win32::kWmRButtonUp, win32::kMouseEventRightDown,
     win32::kMouseEventRightUp, win32::kVkRButton, 0x4, 0x8, kMkRButton, 0},
    {win32::kWmMButtonDown, win32::kWmMButtonUp, win32::kMouseEventMiddleDown,
     win32::kMouseEventMiddleUp, win32::kVkMButton, 0x10, 0x20, kMkMButton, 0},
    {win32::kWmXButtonDown, win32::kWmXButtonUp, win32::kMouseEventXDown, win32::kMouseEventXUp,
     win32::kVkXButton1, 0x40, 0x80, kMkXButton1, 1},
    {win32::kWmXButtonDown, win32::kWmXButtonUp, win32::kMouseEventXDown, win32::kMouseEventXUp,
     win32::kVkXButton2, 0x100, 0x200, kMkXButton2, 2},
}};
// The highest button flag, 0x800, still fits the 12 bits that pack_raw() keeps.
constexpr std::uint16_t kRawWheel = 0x400, kRawHWheel = 0x800;

// WM_INPUT's handle carries the data itself, so it reaches windows of other processes.
constexpr std::uint64_t kRawTag = 0xA5;
// From the top: 8 bits of tag, the lowest flag bit at 52, 12 bits of button flags at 40, then y
// and x as 20-bit two's complement. Movement is clamped to -524288..524287, so that it cannot run
// into the next field; x = -1 is stored as 0xFFFFF.
std::int64_t pack_raw(const RawMouseData& raw) {
  auto field = [](std::int32_t v) {
    return static_cast<std::uint64_t>(std::clamp(v, -(1 << 19), (1 << 19) - 1)) & 0xFFFFF;
  };
  return static_cast<std::int64_t>((kRawTag << 56) | (std::uint64_t{raw.flags & 1u} << 52) |
                                   (std::uint64_t{raw.button_flags & 0xFFFu} << 40) |
                                   (field(raw.last_y) << 20) | field(raw.last_x));
}
// Undoes pack_raw(); a handle without the tag gives nullopt.
std::optional<RawMouseData> unpack_raw(std::int64_t handle) {
  const auto bits = static_cast<std::uint64_t>(handle);
  if ((bits >> 56) != kRawTag) return std::nullopt;
  auto field = [](std::uint64_t v) {
    v &= 0xFFFFF;
    // Restores the sign: 0xFFFFF is 1048575, which is at least 524288, so the result is 1048575 -
    // 1048576 = -1.
    return static_cast<std::int32_t>(v >= (1u << 19) ? static_cast<std::int64_t>(v) - (1 << 20)
                                                     : static_cast<std::int64_t>(v));
  };
  RawMouseData raw;
  raw.type = win32::kRimTypeMouse;
  raw.flags = static_cast<std::uint16_t>((bits >> 52) & 1);
  raw.button_flags = static_cast<std::uint16_t>((bits >> 40) & 0xFFF);
  raw.last_x = field(bits);
  raw.last_y = field(bits >> 20);
  return raw;
}

void send_raw(const RawMouseData& raw) {
  Hwnd target = 0;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    target = s.raw_target;
  }
  if (target != 0) (void)post_message(target, win32::kWmInput, 1, pack_raw(raw));
}

// Returns a copy, newest first, so the mutex is free while the hooks run and a procedure may
// itself add or remove hooks.
std::vector<LowLevelHook> chain(bool mouse) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<LowLevelHook> hooks;
  for (auto it = s.hooks.rbegin(); it != s.hooks.rend(); ++it)
    if ((it->mouse != nullptr) == mouse) hooks.push_back(*it);
  return hooks;
}

// Runs the chain, newest hook first; whether the event passed it.
bool pass_mouse_chain(std::uint32_t message, const MouseHookData& data) {
  for (const LowLevelHook& hook : chain(true)) {
    // Shared with the call, since a procedure that outlasts the time-out may still write its
    // result after this function has moved on.
    auto result = std::make_shared<std::int64_t>(0);
    const bool ran = internal::call_on_thread(
        hook.thread_id,
        [procedure = hook.mouse, message, data, result] { *result = procedure(0, message, data); },
        kHookTimeout);
    // A nonzero result swallows the event, and older hooks do not see it. A hook that did not run
    // in time counts as passing, and its result is not read.
    if (ran && *result != 0) return false;
  }
  return true;
}

bool pass_keyboard_chain(std::uint32_t message, const KeyboardHookData& data) {
  // The same rules as in the mouse chain: newest first, nonzero swallows, late passes.
  for (const LowLevelHook& hook : chain(false)) {
    auto result = std::make_shared<std::int64_t>(0);
    const bool ran = internal::call_on_thread(
        hook.thread_id,
        [procedure = hook.keyboard, message, data, result] {
          *result = procedure(0, message, data);
        },
        kHookTimeout);
    if (ran && *result != 0) return false;
  }
  return true;
}

// Another process's hooks decide on one event (`request`, whose id this fills in): whether it
// passed them. No answer within the time-out passes it over, as a slow hook is.
bool pass_process_chain(std::uint32_t process_id, internal::Delivery request) {
  State& s = state();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(s.mutex);
    id = s.next_request++;
    // The empty entry is there before the request goes out, so an answer that comes back at once
    // finds its place.
    s.answers[id];
  }
  request.kind = internal::Delivery::kInput;
  // Carries the request id instead of a window; the answer brings it back in the same field.
  request.hwnd = id;
  request.process_id = platform::current_process_id();
  request.thread_id = platform::current_thread_id();
  const bool sent = internal::send_delivery(process_id, request).has_value();
  std::unique_lock lock(s.mutex);
  // The time-out covers the other process's whole chain, although each hook there may take as
  // long. The condition looks at this id alone, because notify_all also wakes the threads waiting
  // for other requests.
  if (sent) s.answered.wait_for(lock, kHookTimeout, [&] { return s.answers[id].has_value(); });
  // A request that was not sent or not answered counts as passed. Once the entry is erased, a late
  // answer finds nothing and is dropped.
  const bool passed = s.answers[id].value_or(true);
  s.answers.erase(id);
  return passed;
}

// A keyboard event travels as the scan and virtual-key codes in wparam and the time and flags
// in lparam; a mouse event as the point in wparam, the mouse data and time in lparam, the flags
// in object_id and dwExtraInfo in extra.
bool is_mouse_message(std::uint32_t message) {
  // Tells handle_input_delivery() which of the two layouts a request uses.
  return message >= win32::kWmMouseMove && message <= win32::kWmMouseHWheel;
}

// Scan code 0x1E with key 0x41 gives wparam 0x1E00000041. The time sits in the upper half of
// lparam here but in the lower half for a mouse event, so each kind needs its own unpacking. The
// id, process and thread are left 0 for pass_process_chain() to fill in.
internal::Delivery keyboard_request(std::uint32_t message, const KeyboardHookData& data) {
  return {internal::Delivery::kInput,
          message,
          0,
          (std::uint64_t{data.scan_code} << 32) | data.vk_code,
          static_cast<std::int64_t>((std::uint64_t{data.time} << 32) | data.flags),
          0,
          0,
          0,
          0,
          0};
}

// The coordinates go through uint32 first, or a negative x would fill the upper half with ones:
// the point (-1, 5) gives wparam 0x5FFFFFFFF.
internal::Delivery mouse_request(std::uint32_t message, const MouseHookData& data) {
  return {internal::Delivery::kInput,
          message,
          0,
          (std::uint64_t{static_cast<std::uint32_t>(data.y)} << 32) |
              static_cast<std::uint32_t>(data.x),
          static_cast<std::int64_t>((std::uint64_t{data.mouse_data} << 32) | data.time),
          static_cast<std::int32_t>(data.flags),
          0,
          0,
          0,
          data.extra_info};
}

// Processes of the root other than this one that hold low-level hooks of the kind.
std::vector<std::uint32_t> other_hook_processes(bool mouse) {
  // Relies on the hook counts that add_hook() and unhook_windows_hook() keep in the shared table,
  // so a process without hooks of this kind is not asked and not waited for.
  std::vector<std::uint32_t> processes;
  (void)internal::with_table([&](internal::Table& table) {
    for (const internal::ProcessEntry& process : table.processes)
      if (process.id != 0 && (mouse ? process.mouse_hooks : process.keyboard_hooks) > 0 &&
          process.id != platform::current_process_id())
        processes.push_back(process.id);
  });
  return processes;
}

// An event from another process: its hooks run here on a thread of its own, so that the
// receiving thread goes on delivering while they wait for their threads.
void handle_input_delivery(const internal::Delivery& delivery) {
  if (delivery.kind == internal::Delivery::kInputAnswer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Looked up with find, since indexing would create an entry for a request that has already
    // given up.
    if (const auto it = s.answers.find(delivery.hwnd); it != s.answers.end())
      it->second = delivery.lparam != 0;
    s.answered.notify_all();
    return;
  }
  // The delivery is copied because the detached thread outlives this call.
  std::thread([delivery] {
    bool passed = true;
    if (is_mouse_message(delivery.message)) {
      MouseHookData data;
      // Cutting to uint32 and then converting to int32 gives a negative coordinate its sign back.
      data.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(delivery.wparam));
      data.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(delivery.wparam >> 32));
      data.time = static_cast<std::uint32_t>(delivery.lparam);
      data.mouse_data =
          static_cast<std::uint32_t>(static_cast<std::uint64_t>(delivery.lparam) >> 32);
      data.flags = static_cast<std::uint32_t>(delivery.object_id);
      data.extra_info = delivery.extra;
      passed = pass_mouse_chain(delivery.message, data);
    } else {
      KeyboardHookData data;
      data.vk_code = static_cast<std::uint32_t>(delivery.wparam);
      data.scan_code = static_cast<std::uint32_t>(delivery.wparam >> 32);
      data.flags = static_cast<std::uint32_t>(delivery.lparam);
      data.time = static_cast<std::uint32_t>(static_cast<std::uint64_t>(delivery.lparam) >> 32);
      passed = pass_keyboard_chain(delivery.message, data);
    }
    (void)internal::send_delivery(
        delivery.process_id,
        {internal::Delivery::kInputAnswer, delivery.message, delivery.hwnd, 0, passed ? 1 : 0, 0, 0,
         platform::current_process_id(), platform::current_thread_id(), 0});
  }).detach();
}

// This process's hooks, then those of the others in the order of the root's table.
bool pass_all_chains(bool mouse, const internal::Delivery& request,
                     const std::function<bool()>& own_chain) {
  // The first chain that swallows the event ends it; the processes after that one are not asked.
  if (!own_chain()) return false;
  const std::vector<std::uint32_t> others = other_hook_processes(mouse);
  // Must come before the first request, or the answer would have no handler here.
  if (!others.empty()) internal::receive_input(handle_input_delivery);  // for their answers
  for (const std::uint32_t process : others)
    if (!pass_process_chain(process, request)) return false;
  return true;
}

bool pass_all_keyboard_chains(std::uint32_t message, const KeyboardHookData& data) {
  return pass_all_chains(false, keyboard_request(message, data),
                         [&] { return pass_keyboard_chain(message, data); });
}

bool pass_all_mouse_chains(std::uint32_t message, const MouseHookData& data) {
  return pass_all_chains(true, mouse_request(message, data),
                         [&] { return pass_mouse_chain(message, data); });
}

// Clamps where a plain cast would wrap a far move round to the opposite side.
std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Builds the low word of a mouse message's wParam from the key state. Shift counts by its general,
// left or right code, control by the general code alone.
std::uint64_t key_modifiers() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::uint64_t mk = 0;
  for (const ButtonInfo& button : kButtons)
    if (s.keys[button.vk]) mk |= button.mk;
  if (s.keys[win32::kVkShift] || s.keys[win32::kVkLShift] || s.keys[win32::kVkRShift])
    mk |= kMkShift;
  if (s.keys[kVkControl]) mk |= kMkControl;
  return mk;
}

void set_key(std::uint32_t vk, bool down) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The mask keeps the index within the 256 entries.
  s.keys[vk & 0xFF] = down;
}

// Sends a button or wheel message to the window under the cursor, in client coordinates.
void deliver_to_window(std::uint32_t message, std::uint64_t high_word) {
  // Asks for the cursor afresh, so a move earlier in the same input counts. With no position, or
  // no window under it, the message is dropped.
  const auto cursor = get_cursor_pos();
  if (!cursor) return;
  const Hwnd window = window_from_point(cursor->x, cursor->y);
  const auto info = window ? window_info(window) : std::nullopt;
  if (!info) return;
  // With the window at (100, 50) and the cursor at (130, 70) this gives 30 and 20, so lParam is
  // 0x0014001E.
  const auto x = static_cast<std::uint16_t>(cursor->x - info->rect.left);
  const auto y = static_cast<std::uint16_t>(cursor->y - info->rect.top);
  (void)post_message(window, message, (high_word << 16) | key_modifiers(),
                     static_cast<std::int64_t>((std::uint32_t{y} << 16) | x));
}

// Back to the pixel the 0..65535 scale was taken from, rounding to the nearest, as Wine
// shows Windows' mapping: every pixel an encoder aims at is the one it lands on.
CursorPoint decode_absolute(std::int32_t dx, std::int32_t dy, bool virtual_desk) {
  const std::int64_t vx = virtual_desk ? get_system_metrics(win32::kSmXVirtualScreen) : 0;
  const std::int64_t vy = virtual_desk ? get_system_metrics(win32::kSmYVirtualScreen) : 0;
  const std::int64_t cx =
      get_system_metrics(virtual_desk ? win32::kSmCxVirtualScreen : win32::kSmCxScreen);
  const std::int64_t cy =
      get_system_metrics(virtual_desk ? win32::kSmCyVirtualScreen : win32::kSmCyScreen);
  // Adding 32767 before the division rounds to the nearest. Pixel 960 of 1920 is encoded as 32784,
  // and 32784 * 1919 / 65535 is 959.98: plain truncation would give 959, this gives 960. A size of
  // 0 maps each value to the origin.
  auto axis = [](std::int64_t origin, std::int64_t value, std::int64_t size) {
    return saturate(origin + (value * std::max<std::int64_t>(size - 1, 0) + 32767) / 65535);
  };
  return {axis(vx, dx, cx), axis(vy, dy, cy)};
}

// One input may carry a move, buttons and wheels together. They are handled in that order, each
// with its own pass through the hooks, and a swallowed one does not stop those after it.
void process_mouse(const MouseInputData& input, bool injected) {
  MouseHookData data;
  data.flags = injected ? win32::kLlmhfInjected : 0;
  data.extra_info = input.extra_info;
  auto stamp = [&](CursorPoint point, std::uint32_t mouse_data) {
    data.x = point.x;
    data.y = point.y;
    data.mouse_data = mouse_data;
    data.time = input_tick();
  };
  const bool absolute = (input.flags & win32::kMouseEventAbsolute) != 0;

  // Raw input goes out before the hooks are asked, so a hook cannot hold it back. Injected input
  // sends none.
  if (!injected) {
    RawMouseData raw;
    raw.flags = absolute ? win32::kMouseMoveAbsolute : 0;
    if (input.flags & win32::kMouseEventMove) {
      raw.last_x = input.dx;
      raw.last_y = input.dy;
    }
    for (const ButtonInfo& button : kButtons) {
      // An X button counts only when mouse_data names it, as both share one flag.
      const bool right_x = button.x_button == 0 || button.x_button == input.mouse_data;
      if ((input.flags & button.down_flag) && right_x) raw.button_flags |= button.raw_down;
      if ((input.flags & button.up_flag) && right_x) raw.button_flags |= button.raw_up;
    }
    if (input.flags & win32::kMouseEventWheel) raw.button_flags |= kRawWheel;
    if (input.flags & win32::kMouseEventHWheel) raw.button_flags |= kRawHWheel;
    send_raw(raw);
  }

  auto current = get_cursor_pos().value_or(CursorPoint{});
  if (input.flags & win32::kMouseEventMove) {
    const CursorPoint next =
        absolute ? decode_absolute(input.dx, input.dy,
                                   (input.flags & win32::kMouseEventVirtualDesk) != 0)
                 : CursorPoint{saturate(std::int64_t{current.x} + input.dx),
                               saturate(std::int64_t{current.y} + input.dy)};
    // The hooks see the new position while the cursor is still at the old one; it moves only if
    // they pass the event.
    stamp(next, 0);
    if (pass_all_mouse_chains(win32::kWmMouseMove, data)) (void)set_cursor_pos(next.x, next.y);
    // Read back, so that buttons and wheels of the same input use the place the cursor really has,
    // also after a swallowed move.
    current = get_cursor_pos().value_or(next);
  }
  for (const ButtonInfo& button : kButtons) {
    if (button.x_button != 0 && button.x_button != input.mouse_data) continue;
    // Down before up, so an input with both flags makes a whole click.
    for (const bool down : {true, false}) {
      if (!(input.flags & (down ? button.down_flag : button.up_flag))) continue;
      // The X button's number goes in the upper half: 0x20000 for the second one, 0 for the
      // buttons that are not X buttons.
      stamp(current, button.x_button << 16);
      const std::uint32_t message = down ? button.down_message : button.up_message;
      if (!pass_all_mouse_chains(message, data)) continue;
      // Set before the delivery, because deliver_to_window() reads the key state: a down message
      // then carries its own button's flag and an up message does not.
      set_key(button.vk, down);
      deliver_to_window(message, button.x_button);
    }
  }
  for (const bool horizontal : {false, true}) {
    if (!(input.flags & (horizontal ? win32::kMouseEventHWheel : win32::kMouseEventWheel)))
      continue;
    stamp(current, input.mouse_data << 16);
    const std::uint32_t message = horizontal ? win32::kWmMouseHWheel : win32::kWmMouseWheel;
    // Cut to 16 bits, or a negative turn would spill over the high word: -120 goes on as 0xFF88.
    if (pass_all_mouse_chains(message, data)) deliver_to_window(message, input.mouse_data & 0xFFFF);
  }
}

std::expected<HookHandle, SystemError> add_hook(MouseHookProc mouse, KeyboardHookProc keyboard,
                                                std::string_view call) {
  if (auto failure = internal::call_failure(call))
    return std::unexpected(SystemError::win32(*failure));
  // Callers fill one of the two, so both being null means that the procedure they were given was
  // null.
  if (mouse == nullptr && keyboard == nullptr)
    return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
  {
    // Reachable by the processes that raise input, before they count this hook.
    internal::receive_input(handle_input_delivery);
    // Without an entry in the shared table other processes could not learn of the hook, so it is
    // then not installed at all.
    std::optional<SystemError> full;
    (void)internal::with_table([&](internal::Table& table) {
      // Counted before the hook is in the list; a request that arrives in between simply runs the
      // chain without it.
      if (auto* process = internal::own_process_entry(table))
        ++(keyboard != nullptr ? process->keyboard_hooks : process->mouse_hooks);
      else
        full = SystemError::win32(win32::kErrorNotEnoughQuota);
    });
    if (full) return std::unexpected(*full);
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  const HookHandle handle = s.next_hook++;
  // Appended at the end, as chain() takes list order for installation order. The calling thread
  // becomes the one the procedure runs on.
  s.hooks.push_back({handle, mouse, keyboard, platform::current_thread_id()});
  return handle;
}

}  // namespace

std::expected<HookHandle, SystemError> set_mouse_hook(MouseHookProc procedure) {
  return add_hook(procedure, nullptr, "SetWindowsHookExW(mouse)");
}

std::expected<HookHandle, SystemError> set_keyboard_hook(KeyboardHookProc procedure) {
  return add_hook(nullptr, procedure, "SetWindowsHookExW(keyboard)");
}

// Takes the hook off the list first and lowers the shared count second, with the mutex already
// released. An event raised in between may still ask this process, whose chain no longer holds the
// hook.
std::expected<void, SystemError> unhook_windows_hook(HookHandle hook) {
  bool keyboard = false;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = std::find_if(s.hooks.begin(), s.hooks.end(),
                                 [&](const LowLevelHook& h) { return h.handle == hook; });
    if (it == s.hooks.end())
      return std::unexpected(SystemError::win32(win32::kErrorInvalidHookHandle));
    keyboard = it->keyboard != nullptr;
    s.hooks.erase(it);
  }
  (void)internal::with_table([keyboard](internal::Table& table) {
    auto* process = internal::find_process_entry(table, platform::current_process_id());
    if (process == nullptr) return;
    std::uint32_t& count = keyboard ? process->keyboard_hooks : process->mouse_hooks;
    // The check keeps the unsigned count from wrapping below 0.
    if (count > 0) --count;
  });
  return {};
}

// Counts mouse and keyboard hooks together, of this process alone.
std::size_t low_level_hook_count() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.hooks.size();
}

// Not injected, so raw input is sent and the hooks see no injected flag.
void physical_mouse(const MouseInputData& input) { process_mouse(input, false); }

void physical_mouse_button(MouseButton button, bool down) {
  physical_mouse({0, 0, button_data(button), button_flags(button, down), 0});
}

// The encoding that decode_absolute() reads back, over the whole virtual screen.
MouseInputData absolute_move_to(std::int32_t x, std::int32_t y) {
  const std::int64_t vx = get_system_metrics(win32::kSmXVirtualScreen);
  const std::int64_t vy = get_system_metrics(win32::kSmYVirtualScreen);
  // At least 2, so that the division by size - 1 is not by 0.
  const std::int64_t cx = std::max(get_system_metrics(win32::kSmCxVirtualScreen), 2);
  const std::int64_t cy = std::max(get_system_metrics(win32::kSmCyVirtualScreen), 2);
  // Truncates, which the rounding in decode_absolute() makes up for: pixel 960 of 1920 gives 960 *
  // 65535 / 1919 = 32784. Points off the virtual screen are clamped to its edge.
  auto scale = [](std::int64_t offset, std::int64_t size) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(offset * 65535 / (size - 1), 0, 65535));
  };
  return {scale(x - vx, cx), scale(y - vy, cy), 0,
          win32::kMouseEventMove | win32::kMouseEventAbsolute | win32::kMouseEventVirtualDesk, 0};
}

void physical_mouse_absolute(std::int32_t x, std::int32_t y) {
  physical_mouse(absolute_move_to(x, y));
}

void physical_key(std::uint32_t vk_code, bool down) {
  KeyboardHookData data;
  data.vk_code = vk_code;
  data.flags = down ? 0 : win32::kLlkhfUp;
  data.time = input_tick();
  // A swallowed key leaves the key state as it was.
  if (pass_all_keyboard_chains(down ? kWmKeyDown : kWmKeyUp, data)) set_key(vk_code, down);
}

std::expected<void, SystemError> send_mouse_input(const MouseInputData& input) {
  // Checked first, so rejected input reaches no hook and does not move the cursor.
  if (uipi_rejects()) return std::unexpected(SystemError::win32(win32::kErrorAccessDenied));
  process_mouse(input, true);
  return {};
}

std::uint32_t button_flags(MouseButton button, bool down) {
  const ButtonInfo& info = kButtons[static_cast<std::size_t>(button)];
  return down ? info.down_flag : info.up_flag;
}

std::uint32_t button_data(MouseButton button) {
  return kButtons[static_cast<std::size_t>(button)].x_button;
}

std::expected<void, SystemError> register_raw_mouse(Hwnd target, std::uint32_t flags) {
  if (auto failure = internal::call_failure("RegisterRawInputDevices"))
    return std::unexpected(SystemError::win32(*failure));
  const bool remove = (flags & win32::kRidevRemove) != 0;
  // As Windows: removing takes no window, and a sink needs one.
  if (remove ? target != 0 : ((flags & win32::kRidevInputSink) && target == 0))
    return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
  State& s = state();
  std::lock_guard lock(s.mutex);
  // There is one target per process: a later registration replaces the earlier one, and 0 stops
  // raw input.
  s.raw_target = remove ? 0 : target;
  return {};
}

Hwnd raw_mouse_target() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.raw_target;
}

std::uint32_t get_raw_input_data(std::int64_t raw_input, RawMouseData& data) {
  const auto raw = unpack_raw(raw_input);
  // Not a handle from pack_raw(); `data` is left untouched.
  if (!raw) return 0xFFFFFFFF;
  data = *raw;
  return 48;
}

std::int16_t get_async_key_state(std::uint32_t vk_code) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The top bit makes the result negative while the key is down; the other bits stay 0. It
  // reflects events raised in this process, since the key state is its own.
  return s.keys[vk_code & 0xFF] ? static_cast<std::int16_t>(0x8000) : 0;
}

// Milliseconds since boot, with suspended time included: 12 s and 345678901 ns give 12345. Cut to
// 32 bits, it wraps after 2^32 ms, about 49.7 days, so take differences in unsigned arithmetic.
std::uint32_t input_tick() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

}  // namespace vorn::sim
