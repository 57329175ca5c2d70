/*
 * Carries mouse input from a target rectangle on screen to the source rectangle it stands for,
 * using low-level hooks, raw input and injected events. A left click on the window takes the
 * process-wide capture; raw deltas then move a target-local position, and flush_captured_move
 * injects it at the mapped source point. mouse_hook sorts events by origin: physical ones are
 * swallowed and replayed during a capture, or kept off the target displays without one. Trouble
 * met in a hook is posted as kCaptureReleaseMessage, so the release runs in the window's message
 * handling. Guard state is per thread, while registrations, clip and navigation map are shared
 * under one mutex and the capture owner is an atomic that hooks read without it.
 */
#include "input/input_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/thread_slot.h"
#include "display/display.h"
#include "input/cursor_boundary.h"
#include "input/cursor_placement.h"
#include "input/guard_rules.h"
#include "input/warning.h"

namespace vorn::input {
namespace {

constexpr std::uint32_t kWmDisplayChange = 0x7E, kWmInput = 0xFF, kRawMouseBytes = 48;

// The owner thread's guard; touched only by that thread.
struct GuardThreadState {
  Rect target;
  Rect source;
  Point captured_position;  // target-local pixels
  // Sent as the extra info of each event this guard injects; mouse_hook compares it to tell its
  // own input from that of others.
  std::uint64_t token = 0;
  WindowHandle window = 0;
  HookHandle mouse_hook = 0;
  HookHandle keyboard_hook = 0;
  // Takes target-local pixels with origin 0,0, whereas source_to_target yields target coordinates
  // on the desktop.
  RectMapping target_to_source;
  RectMapping source_to_target;
  // Set by raw input and cleared by the flush, so many raw moves between two flushes end in one
  // injection.
  bool move_pending = false;
  // This thread's half of the capture; it counts only while the shared owner is also this window,
  // see holds_capture.
  bool captured = false;
  // Buttons pressed on the source through this guard; release_capture sends an up for them.
  std::uint8_t held_buttons = 0;
};

thread_local core::ThreadSlot<GuardThreadState> t_guard;
// The environment of the guard this thread last started; the process's own before that.
thread_local core::ThreadSlot<GuardEnvironment> t_environment;

// Falls back to the system environment, so the hook bodies and free functions also work on a
// thread without a guard. The reference is good until drop resets the slot or start replaces its
// content.
const GuardEnvironment& environment() {
  if (!t_environment) t_environment = system_guard_environment();
  return *t_environment;
}
InputGuardShared& shared() { return *environment().shared; }
CursorApi& cursor_api() { return *environment().cursor; }
InputApi& input_api() { return *environment().input; }

// Both halves are needed: another guard can take the ownership before this thread has handled the
// posted release, and in that gap `captured` is still true here.
bool holds_capture(const GuardThreadState& guard) {
  return guard.captured && shared().capture_owner.load() == guard.window;
}

// The captured position is clamped into the target, so its mapping cannot miss.
Point captured_source_point(const GuardThreadState& guard) {
  const auto point = guard.target_to_source.map_point(guard.captured_position);
  if (!point) {
    std::fputs("captured cursor is clamped inside the target transform\n", stderr);
    std::abort();
  }
  return *point;
}

// Scales a desktop pixel to the absolute range of the whole virtual screen. The metrics are read
// on each call, so a changed display layout is picked up by the next event.
std::expected<void, platform::SystemError> send_absolute(Point point, std::uint32_t flags,
                                                         std::uint32_t mouse_data,
                                                         std::uint64_t token) {
  CursorApi& cursor = cursor_api();
  const Point scaled = encode_absolute(point, cursor.get_system_metrics(kSmXVirtualScreen),
                                       cursor.get_system_metrics(kSmYVirtualScreen),
                                       cursor.get_system_metrics(kSmCxVirtualScreen),
                                       cursor.get_system_metrics(kSmCyVirtualScreen));
  return input_api().send_input({scaled.x, scaled.y, mouse_data,
                                 flags | mouse_flags::kAbsolute | mouse_flags::kVirtualDesk,
                                 token});
}

// Posting lets a hook, or another guard's thread, ask for a release without running it there; the
// window's own thread does the work in handle_release_request.
void post_release(WindowHandle window, ReleaseReason reason) {
  (void)input_api().post_message(window, kCaptureReleaseMessage, 0,
                                 static_cast<std::int64_t>(reason));
}

bool stale(std::uint32_t event_time) {
  return is_stale_event(shared().suppress_mark.load(), cursor_api().get_tick_count64(), event_time);
}

std::string rect_extent_error(std::int32_t low, std::int32_t high) {
  return "invalid rectangle extent " + std::to_string(low) + ".." + std::to_string(high);
}

// Right and bottom are exclusive, so 5..5 is empty and refused. This must come before
// mapping_rect, where a negative extent would turn into a huge unsigned one.
std::expected<void, std::string> check_extent(const Rect& rect) {
  if (rect.left >= rect.right) return std::unexpected(rect_extent_error(rect.left, rect.right));
  if (rect.top >= rect.bottom) return std::unexpected(rect_extent_error(rect.top, rect.bottom));
  return {};
}

MappingRect mapping_rect(const Rect& rect) {
  // Subtracting in 64 bits keeps wide rectangles exact: -2147483648..2147483647 gives 4294967295,
  // which fits the unsigned result but would overflow a 32-bit subtraction.
  return {rect.left, rect.top, static_cast<std::uint32_t>(std::int64_t{rect.right} - rect.left),
          static_cast<std::uint32_t>(std::int64_t{rect.bottom} - rect.top)};
}

// Replays a captured button or wheel message at the projected point.
void replay_captured(GuardThreadState& guard, std::uint32_t message, std::uint32_t mouse_data) {
  const auto replay = captured_replay(message, mouse_data);
  if (!replay) return;
  // A rejected event leaves held_buttons as it was, since the source did not get it; the early
  // return skips the update below.
  if (!send_absolute(captured_source_point(guard), replay->flags, replay->mouse_data,
                     guard.token)) {
    post_release(guard.window, ReleaseReason::kSendInputRejected);
    return;
  }
  // Set bits go in before cleared bits come out: held 1 with set 2 gives 3, and a later clear of 1
  // leaves 2.
  guard.held_buttons =
      static_cast<std::uint8_t>((guard.held_buttons | replay->set_held) & ~replay->clear_held);
}

// Keeps a physical event off the target displays: the cursor goes where it may be instead.
HookAction enforce_boundary(Point point) {
  std::optional<Point> allowed;
  {
    InputGuardShared& s = shared();
    std::lock_guard lock(s.mutex);
    const auto& map = s.state.navigation_map;
    // Without a map, during a screenshot pause, or for a point off the targets there is nothing to
    // enforce, and the event takes its normal course.
    if (s.state.screenshot_pause_count != 0 || !map || !map->point_on_target(point))
      return HookAction::kPass;
    const auto position = cursor_api().get_cursor_pos();
    // The current cursor position serves as the second argument; if it cannot be read, the event's
    // own point stands in.
    allowed = map->clamp_to_allowed(point, position ? *position : point);
  }
  (void)place_cursor_injecting(*allowed, shared(), cursor_api());
  // The cursor has been placed by now; passing the event on would let it move the cursor onto the
  // target after all.
  return HookAction::kDrop;
}

// Takes the capture for this thread's guard, with the click at the target-local `click`.
void start_capture(std::int64_t lparam) {
  InputGuardShared& s = shared();
  {
    std::lock_guard lock(s.mutex);
    if (s.state.screenshot_pause_count != 0) return;
  }
  if (!t_guard) {
    print_warning("input capture failed: input mapper is not initialized");
    return;
  }
  GuardThreadState& guard = *t_guard;
  // The message packs two signed 16-bit coordinates. The int16 casts keep the sign, so a low word
  // of 0xFFFF becomes -1 rather than 65535 and is then clamped to the left edge.
  const Point click{static_cast<std::int16_t>(lparam & 0xFFFF),
                    static_cast<std::int16_t>((lparam >> 16) & 0xFFFF)};
  guard.captured_position = clamp_into(
      {0, 0, guard.target.right - guard.target.left, guard.target.bottom - guard.target.top},
      click);
  const Point source_point = captured_source_point(guard);
  const WindowHandle window = guard.window;

  // From here to the end of the locked block the shared capture changes hands. A failed step
  // records its text in `failure`, and the warning is printed after the mutex is released.
  std::optional<std::string> failure;
  WindowHandle previous = window;
  {
    std::lock_guard lock(s.mutex);
    GuardSharedState& state = s.state;
    if (state.screenshot_return_busy) {
      failure = "mouse capture is busy restoring the screenshot cursor";
    } else {
      const std::optional<Rect> remembered_clip = state.capture_clip;
      state.capture_clip = guard.source;
      // This window already owns the capture, so its raw input registration stands and just the
      // clip is applied again. `previous` keeps its initial value, so nobody is told to release.
      if (s.capture_owner.load() == window) {
        if (auto applied = apply_cursor_boundary(state, cursor_api()); !applied)
          failure = applied.error();
      } else {
        previous = s.capture_owner.exchange(window);
        // Restores the former owner only if this window is still the registered one; an ownership
        // that has moved on meanwhile is left alone.
        auto give_back_owner = [&] {
          WindowHandle expected = window;
          s.capture_owner.compare_exchange_strong(expected, previous);
        };
        // The sink flag delivers raw input even while the window is not in the foreground, which
        // is needed because the injected click can activate the source's window.
        if (auto registered = register_raw_mouse(window, kRideVInputSink); !registered) {
          give_back_owner();
          state.capture_clip = remembered_clip;
          failure = registered.error();
        } else if (auto applied = apply_cursor_boundary(state, cursor_api()); !applied) {
          std::string error = applied.error();
          // A process has one raw mouse registration, and the call above replaced it. Undoing it
          // therefore means registering the former owner again, or removing the registration if
          // there was none.
          auto endpoint = previous != 0 ? register_raw_mouse(previous, kRideVInputSink)
                                        : register_raw_mouse(0, kRideVRemove);
          if (!endpoint) error += "; raw input endpoint rollback failed: " + endpoint.error();
          give_back_owner();
          state.capture_clip = remembered_clip;
          // With the old clip back in the record, the boundary is applied once more so that the
          // real cursor clip follows it. Errors of the rollback are appended to the first one,
          // which stays in front.
          if (auto again = apply_cursor_boundary(state, cursor_api()); !again)
            error += "; " + again.error();
          failure = std::move(error);
        }
      }
      if (!failure) s.capture_generation.fetch_add(1);
    }
  }
  if (failure) {
    print_warning("input capture failed: " + *failure);
    return;
  }
  // The former owner still has its thread state and perhaps held buttons. When it handles this
  // message, its end_capture finds another owner and leaves the new registration and clip
  // untouched, but its button ups are still sent.
  if (previous != 0 && previous != window) post_release(previous, ReleaseReason::kOtherGuard);

  auto sent = send_absolute(source_point, mouse_flags::kMove, 0, guard.token);
  // The move goes first so that the cursor is already on the source point when the button goes
  // down.
  if (sent) sent = send_absolute(source_point, mouse_flags::kLeftDown, 0, guard.token);
  if (sent) {
    // Set after both injections have succeeded. The left button is recorded here because its press
    // came as a window message, not through replay_captured; the later physical up is replayed by
    // the hook and clears it.
    guard.captured = true;
    guard.held_buttons |= held_button::kLeft;
    return;
  }
  (void)end_capture(window);
  print_warning("input capture failed: SendInput failed: " + sent.error().to_display() +
                " (the source may run at a higher integrity level)");
}

void handle_raw_input(std::int64_t lparam) {
  const RawMouseRead raw = input_api().get_raw_input_data(lparam);
  // GetRawInputData reports an error as 0xFFFFFFFF, which would pass the size test, hence the
  // second condition.
  if (raw.returned < kRawMouseBytes || raw.returned == 0xFFFFFFFF) {
    print_warning("raw mouse input failed: GetRawInputData returned " +
                  std::to_string(raw.returned) + " bytes");
    (void)release_capture(true);
    return;
  }
  if (raw.type != kRimTypeMouse || stale(input_api().get_message_time())) return;
  // Raw messages still queued after the capture was lost end here and do not move the position.
  if (!t_guard || !holds_capture(*t_guard)) return;
  GuardThreadState& guard = *t_guard;
  // Absolute devices report positions, not steps; adding those to the captured position would make
  // it jump, so the capture is given up.
  if (raw.flags & kMouseMoveAbsolute) {
    post_release(guard.window, ReleaseReason::kAbsoluteInput);
    return;
  }
  // Only the stored position changes here. The injection waits for flush_captured_move, which the
  // hook also calls ahead of a button.
  guard.captured_position = step_captured_position(guard.captured_position, raw.last_x, raw.last_y,
                                                   guard.target.right - guard.target.left,
                                                   guard.target.bottom - guard.target.top);
  guard.move_pending = true;
}

void handle_release_request(std::int64_t reason) {
  (void)release_capture(true);
  if (auto text = release_warning(reason)) print_warning(*text);
}

// The old layout is forgotten and the boundary applied without it before the displays are read
// again, so the cursor is not held to outdated rectangles meanwhile. Reading happens after the
// lock is released.
void handle_display_change() {
  InputGuardShared& s = shared();
  {
    std::lock_guard lock(s.mutex);
    drop_screenshot_navigation(s.state);
    s.state.monitor_rects.clear();
    s.state.monitors_known = false;
    rebuild_navigation_map(s.state);
    if (auto applied = apply_cursor_boundary(s.state, cursor_api()); !applied)
      print_warning("cursor boundary release failed: " + applied.error());
  }
  refresh_guard_boundary(s, cursor_api(), environment().read_monitors(), std::nullopt);
}

}  // namespace

GuardEnvironment system_guard_environment() {
  return {&input_guard_shared(), &system_cursor_api(), &system_input_api(), [] {
            auto displays = display::read_displays(false);
            return displays ? display::desktop_rects(std::move(*displays)) : std::vector<Rect>{};
          }};
}

// What can fail comes first: rectangles, mappings, token, hooks. The thread slots are written
// after that, so a failed start leaves the thread's present guard and environment as they were.
std::expected<InputGuard, std::string> InputGuard::start(WindowHandle window, const Rect& target,
                                                         const Rect& source, std::uintptr_t module,
                                                         GuardEnvironment env) {
  if (auto checked = check_extent(target); !checked) return std::unexpected(checked.error());
  if (auto checked = check_extent(source); !checked) return std::unexpected(checked.error());
  const MappingRect target_rect = mapping_rect(target), source_rect = mapping_rect(source);
  auto target_to_source =
      RectMapping::create({0, 0, target_rect.width, target_rect.height}, source_rect, 0);
  if (!target_to_source)
    return std::unexpected("input geometry is invalid: " + target_to_source.error());
  auto source_to_target = RectMapping::create(source_rect, target_rect, 0);
  if (!source_to_target)
    return std::unexpected("input geometry is invalid: " + source_to_target.error());

  // Taken from `env` directly, because input_api() would still answer with the thread's earlier
  // environment.
  InputApi& api = *env.input;
  auto random = api.gen_random();
  if (!random) {
    char status[16];
    std::snprintf(status, sizeof status, "%08x", static_cast<std::uint32_t>(random.error()));
    return std::unexpected(std::string("BCryptGenRandom failed: 0x") + status);
  }
  auto mouse = api.set_hook(HookKind::kMouse, module);
  if (!mouse)
    return std::unexpected("SetWindowsHookExW(mouse) failed: " + mouse.error().to_display());
  auto keyboard = api.set_hook(HookKind::kKeyboard, module);
  // Without this the mouse hook would stay installed with no guard holding its handle.
  if (!keyboard) {
    (void)api.unhook(*mouse);
    return std::unexpected("SetWindowsHookExW(keyboard) failed: " + keyboard.error().to_display());
  }

  // Has to precede refresh_guard_boundary, whose arguments come from environment(). Low-level
  // hooks run on the installing thread while it handles messages, and none are handled between
  // set_hook and here, so no event meets half-filled state.
  t_environment = std::move(env);
  t_guard = GuardThreadState{target,
                             source,
                             captured_centre(static_cast<std::int32_t>(target_rect.width),
                                             static_cast<std::int32_t>(target_rect.height)),
                             make_guard_token(*random),
                             window,
                             *mouse,
                             *keyboard,
                             *target_to_source,
                             *source_to_target};
  refresh_guard_boundary(shared(), cursor_api(), environment().read_monitors(),
                         GuardRegistration{window, target, source});
  return InputGuard();
}

// The object holds just a flag; the state stays in the thread slot. Moving hands over the duty to
// drop, and the old duty is fulfilled first.
InputGuard& InputGuard::operator=(InputGuard&& other) noexcept {
  if (this != &other) {
    drop();
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

void InputGuard::drop() {
  if (!active_) return;
  active_ = false;
  if (t_guard) {
    // The lock ends with this block because release_capture below reaches end_capture, which locks
    // the same mutex itself.
    InputGuardShared& s = shared();
    std::lock_guard lock(s.mutex);
    drop_screenshot_navigation(s.state);
    std::erase_if(s.state.registrations, [&](const GuardRegistration& registration) {
      return registration.window == t_guard->window;
    });
    rebuild_navigation_map(s.state);
    if (auto applied = apply_cursor_boundary(s.state, cursor_api()); !applied)
      print_warning("cursor boundary release failed: " + applied.error());
  }
  (void)release_capture(false);
  if (!t_guard) return;
  const HookHandle mouse = t_guard->mouse_hook, keyboard = t_guard->keyboard_hook;
  // The handles are copied out and the slot emptied before unhooking, so an event that still
  // arrives finds no guard and passes.
  t_guard.reset();
  (void)input_api().unhook(mouse);
  (void)input_api().unhook(keyboard);
  // Comes last because the unhook calls go through input_api(), which must still be the one that
  // set the hooks.
  t_environment.reset();  // what the guard worked on need not outlive it
}

HookAction mouse_hook(int code, std::uint32_t message, const MouseHookEvent& event) {
  // Windows requires a hook to pass on events with a negative code unprocessed.
  if (code < 0) return HookAction::kPass;
  InputGuardShared& s = shared();
  // Only moves can be stale. A button event dropped for its age could leave the button down on the
  // source.
  const bool is_stale =
      message == mouse_message::kMove && s.self_injection_depth.load() == 0 && stale(event.time);

  const std::optional<std::uint64_t> own_token =
      t_guard ? std::optional(t_guard->token) : std::nullopt;
  switch (classify_input((event.flags & kLlmhfInjected) != 0, event.extra_info, own_token)) {
    case InputOrigin::kOwnGuard:
      if (is_stale) return HookAction::kDrop;
      // An own move that arrives after the capture has ended would pull the cursor back to the
      // source.
      if (message == mouse_message::kMove && s.capture_owner.load() == 0) return HookAction::kDrop;
      return HookAction::kPass;
    case InputOrigin::kOtherGuard: return HookAction::kPass;
    case InputOrigin::kForeign:
      // The pending move is sent ahead of the foreign event, while the capture still holds; the
      // release itself follows by message.
      flush_captured_move();
      if (t_guard && holds_capture(*t_guard))
        post_release(t_guard->window, ReleaseReason::kForeignInput);
      return HookAction::kPass;
    case InputOrigin::kPhysical: break;
  }

  if (is_stale) return HookAction::kDrop;
  // The source must see the latest position before the button or wheel event that is replayed
  // below.
  flush_captured_move();
  if (!t_guard) return HookAction::kPass;
  GuardThreadState& guard = *t_guard;
  if (holds_capture(guard) && message >= mouse_message::kMove &&
      message <= mouse_message::kHWheel) {
    // Moves are swallowed without a replay since raw input already delivers them as deltas;
    // replaying both would count the motion twice.
    if (message != mouse_message::kMove) replay_captured(guard, message, event.mouse_data);
    return HookAction::kDrop;
  }
  return enforce_boundary(event.point);
}

HookAction keyboard_hook(int, std::uint32_t, const KeyboardHookEvent&) { return HookAction::kPass; }

bool handle_window_message(std::uint32_t message, std::uint64_t, std::int64_t lparam) {
  switch (message) {
    case kWmDisplayChange: handle_display_change(); return true;
    case kWmInput: handle_raw_input(lparam); return true;
    case mouse_message::kLeftDown: start_capture(lparam); return true;
    case kCaptureReleaseMessage: handle_release_request(lparam); return true;
    default: return false;
  }
}

void flush_captured_move() {
  if (!t_guard) return;
  GuardThreadState& guard = *t_guard;
  if (!guard.captured || !guard.move_pending || !holds_capture(guard)) return;
  // Cleared before sending, so a rejected move is not tried again; the capture is released
  // instead.
  guard.move_pending = false;
  if (!send_absolute(captured_source_point(guard), mouse_flags::kMove, 0, guard.token))
    post_release(guard.window, ReleaseReason::kSendInputRejected);
}

bool release_capture(bool return_cursor) {
  if (!t_guard || !t_guard->captured) return false;
  GuardThreadState& guard = *t_guard;
  const std::uint8_t held = guard.held_buttons;
  // The local state is cleared before anything is injected, so nothing that arrives during the
  // release is treated as captured.
  guard.captured = false;
  guard.move_pending = false;
  guard.held_buttons = 0;
  const Point source_point = captured_source_point(guard);
  // Back from target-local to desktop pixels: 100,50 on a target whose corner is 1920,0 becomes
  // 2020,50.
  Point target_point{guard.captured_position.x + guard.target.left,
                     guard.captured_position.y + guard.target.top};

  const bool released = end_capture(guard.window);
  // The ups are sent even if another guard owns the capture by now, or the source would keep a
  // pressed button. They get through mouse_hook without an owner, as it drops only own moves
  // there.
  for (const auto& up : release_button_ups(held))
    if (up) (void)send_absolute(source_point, up->flags, up->mouse_data, guard.token);
  // After a takeover the cursor belongs to the new owner and is not moved.
  if (!return_cursor || !released) return false;
  {
    InputGuardShared& s = shared();
    std::lock_guard lock(s.mutex);
    if (s.state.screenshot_pause_count == 0 && s.state.navigation_map)
      target_point = s.state.navigation_map->nearest_allowed_point(target_point);
  }
  return place_cursor(target_point, cursor_api());
}

bool end_capture(WindowHandle window) {
  InputGuardShared& s = shared();
  std::lock_guard lock(s.mutex);
  WindowHandle expected = window;
  // Window 0 is refused explicitly: it would match an unowned capture and count as a successful
  // release.
  if (window == 0 || !s.capture_owner.compare_exchange_strong(expected, 0)) return false;
  // A failure here is just a warning, because the ownership is already given up and the clip must
  // be lifted regardless.
  if (auto removed = register_raw_mouse(0, kRideVRemove); !removed)
    print_warning("raw mouse cleanup failed: " + removed.error());
  s.state.capture_clip.reset();
  if (auto applied = apply_cursor_boundary(s.state, cursor_api()); !applied)
    print_warning("cursor clip restore failed: " + applied.error());
  return true;
}

// Removal goes with target 0, as Windows demands for the remove flag.
std::expected<void, std::string> register_raw_mouse(WindowHandle target, std::uint32_t flags) {
  if (auto registered = input_api().register_raw_mouse(target, flags); !registered)
    return std::unexpected("RegisterRawInputDevices(mouse) failed: " +
                           registered.error().to_display());
  return {};
}

}  // namespace vorn::input
