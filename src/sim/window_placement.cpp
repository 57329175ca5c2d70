/*
 * Simulates window placement, show state, DPI and hanging on top of the shared window table. A
 * requested move or placement is parked in the entry's single pending slot with a due time, and
 * apply_due_requests carries it out later. The placement, show state and DPI queries call that
 * first, so a waiting request takes effect when somebody looks. The monitors are gathered into a
 * list of Screen before the table is locked, because their work areas read the table themselves.
 * The setup calls, such as set_up_window and set_show_state, bypass the slot and write the entry
 * directly.
 */
#include "sim/window_placement.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/process_info.h"
#include "sim/internal/window_table.h"
#include "sim/live_state.h"
#include "sim/monitors.h"

namespace vorn::sim {
namespace {

using internal::PendingRequest;
using internal::Table;
using internal::WindowEntry;
using platform::SystemError;

constexpr std::uint32_t kDefaultDpi = 96;
constexpr Hmonitor kFirstMonitor = 0x10001;
thread_local DpiAwareness thread_awareness = DpiAwareness::Unaware;

SystemError invalid_window() { return SystemError::win32(win32::kErrorInvalidWindowHandle); }

// Due times are stored in the table that several processes share. On Linux the steady clock is
// system-wide, so a time written by one process can be compared in another.
std::uint64_t steady_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The desktop's monitors with what placements need of them.
struct Screen {
  Hmonitor handle;
  Rect monitor;
  Rect work;
  std::uint32_t dpi;
  bool primary;
};

// A handle is kFirstMonitor plus the monitor's index in machine->monitors, so active_monitors has
// to return pointers into that same vector. The primary monitor is the one whose top left corner
// is at 0,0. An unreadable machine gives an empty list, and callers then fall back to 96 DPI and
// unshifted coordinates.
std::vector<Screen> screens() {
  std::vector<Screen> out;
  auto machine = read_machine();
  if (!machine) return out;
  for (const Monitor* monitor : active_monitors(*machine)) {
    const Hmonitor handle =
        kFirstMonitor + static_cast<Hmonitor>(monitor - machine->monitors.data());
    const Rect rect = desktop_rect(*monitor);
    const auto info = get_monitor_info(handle);
    out.push_back(
        {handle, rect, info ? info->work : rect, monitor->dpi, rect.left == 0 && rect.top == 0});
  }
  return out;
}

const Screen* screen_of(const std::vector<Screen>& all, const Rect& rect) {
  const Hmonitor handle = monitor_from_rect(rect, win32::kMonitorDefaultToNearest);
  for (const Screen& s : all)
    if (s.handle == handle) return &s;
  return nullptr;
}

Rect offset(const Rect& r, std::int32_t dx, std::int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool tool_window(const WindowEntry& e) { return (e.ex_style & win32::kWsExToolWindow) != 0; }

// Screen coordinates to the placement's (sign -1) and back (+1).
Rect placement_coordinates(const std::vector<Screen>& all, const WindowEntry& e, const Rect& r,
                           int sign) {
  if (tool_window(e)) return r;
  const Screen* s = screen_of(all, r);
  if (s == nullptr) return r;
  // With a 40 pixel bar along the top of a monitor at 0,0, a screen top of 100 becomes 60 with
  // sign -1, and 60 becomes 100 again with +1.
  return offset(r, sign * (s->work.left - s->monitor.left), sign * (s->work.top - s->monitor.top));
}

std::uint32_t dpi_at(const std::vector<Screen>& all, const Rect& rect) {
  const Screen* s = screen_of(all, rect);
  return s != nullptr ? s->dpi : kDefaultDpi;
}

// In the normal state e.rect is the current value, since direct moves write only that field and
// leave e.normal behind. In the other states e.rect is the maximized or parked rectangle, and
// e.normal holds the one to return to.
Rect restored_rect(const WindowEntry& e) {
  return static_cast<ShowState>(e.show) == ShowState::Normal ? e.rect : e.normal;
}

std::uint32_t dpi_of(const std::vector<Screen>& all, const WindowEntry& e) {
  switch (static_cast<DpiAwareness>(e.dpi_awareness)) {
    case DpiAwareness::Unaware: return kDefaultDpi;
    case DpiAwareness::System:
      for (const Screen& s : all)
        if (s.primary) return s.dpi;
      return kDefaultDpi;
    case DpiAwareness::PerMonitor: break;
  }
  // The restored rectangle decides, not the current one: a minimized window is parked far off the
  // desktop, and its parked position would say nothing about its monitor.
  return dpi_at(all, restored_rect(e));
}

// The normal rectangle is stored in every state, so that a later restore finds it. Callers pass a
// value computed beforehand, which overwriting e.rect cannot disturb.
void show(const std::vector<Screen>& all, WindowEntry& e, ShowState state, const Rect& normal) {
  e.show = static_cast<std::uint8_t>(state);
  e.normal = normal;
  switch (state) {
    case ShowState::Normal: e.rect = normal; break;
    case ShowState::Maximized: {
      const Screen* s = screen_of(all, normal);
      e.rect = s != nullptr ? s->work : normal;
      break;
    }
    case ShowState::Minimized: {
      // The parked rectangle runs from -32000,-32000 to -31840,-31972, that is 160 by 28.
      constexpr auto kOff = -static_cast<std::int32_t>(win32::kMinimizedOffset);
      e.rect = {kOff, kOff, kOff + 160, kOff + 28};
      break;
    }
  }
}

ShowState state_of_show_cmd(std::uint32_t show_cmd) {
  switch (show_cmd) {
    case win32::kSwShowMinimized:
    case win32::kSwMinimize:
    case win32::kSwShowMinNoActive: return ShowState::Minimized;
    case win32::kSwShowMaximized: return ShowState::Maximized;
    default: return ShowState::Normal;
  }
}

void apply(const std::vector<Screen>& all, WindowEntry& e) {
  // The request is copied and its slot cleared before the work, so it is applied once only.
  const PendingRequest request = e.pending;
  e.pending = {};
  if (request.kind == PendingRequest::kMove) {
    Rect rect = request.rect;
    if (static_cast<DpiAwareness>(e.dpi_awareness) == DpiAwareness::PerMonitor) {
      // The old DPI has to be read before the new rectangle is stored, as it follows from the
      // window's present position. Moving from 96 to 144 DPI turns a width of 800 into 800 * 144 /
      // 96 = 1200, while left and top stay as requested. The 64-bit arithmetic keeps the product
      // from overflowing.
      const std::int64_t from = dpi_of(all, e);
      const std::int64_t to = dpi_at(all, rect);
      rect.right =
          static_cast<std::int32_t>(rect.left + (std::int64_t{rect.right} - rect.left) * to / from);
      rect.bottom =
          static_cast<std::int32_t>(rect.top + (std::int64_t{rect.bottom} - rect.top) * to / from);
    }
    // Moving a maximized or minimized window changes only where it will be restored to.
    if (static_cast<ShowState>(e.show) == ShowState::Normal)
      e.rect = rect;
    else
      e.normal = rect;
  } else if (request.kind == PendingRequest::kPlacement) {
    e.restore_to_maximized = (request.flags & win32::kWpfRestoreToMaximized) != 0;
    show(all, e, state_of_show_cmd(request.show_cmd),
         placement_coordinates(all, e, request.rect, +1));
  }
}

// Hands out a copy, which stays usable after the lock is released. A table that cannot be opened
// looks the same as a missing window here.
std::optional<WindowEntry> read_entry(Hwnd window) {
  std::optional<WindowEntry> out;
  (void)internal::with_table([&](Table& table) {
    if (const WindowEntry* e = internal::find_window_entry(table, window)) out = *e;
  });
  return out;
}

// Runs `f` on the window's entry under the table's lock; ERROR_INVALID_WINDOW_HANDLE when gone.
template <class F>
std::expected<void, SystemError> change_entry(Hwnd window, F&& f) {
  bool found = false;
  auto done = internal::with_table([&](Table& table) {
    if (WindowEntry* e = internal::find_window_entry(table, window)) {
      found = true;
      f(table, *e);
    }
  });
  if (!done) return std::unexpected(done.error());
  if (!found) return std::unexpected(invalid_window());
  return {};
}

void queue(WindowEntry& e, PendingRequest request, bool async) {
  // There is one slot, so a newer request replaces one still waiting. The delay is widened before
  // multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
  request.due_ns = steady_ns() + (async ? std::uint64_t{e.reply_delay_ms} * 1000000 : 0);
  e.pending = request;
}

}  // namespace

namespace internal {

std::uint8_t thread_dpi_awareness() { return static_cast<std::uint8_t>(thread_awareness); }

void request_move(WindowEntry& entry, const Rect& rect, bool async) {
  queue(entry, {PendingRequest::kMove, 0, rect, 0, 0}, async);
}

}  // namespace internal

void apply_due_requests() {
  const std::uint64_t now = steady_ns();
  bool due = false;
  (void)internal::with_table([&](Table& table) {
    for (std::uint32_t i = 0; i < table.window_count && !due; ++i) {
      const WindowEntry& e = table.windows[i];
      due = e.pending.kind != PendingRequest::kNone && !e.hung && e.pending.due_ns <= now;
    }
  });
  if (!due) return;
  // The monitors are read outside the table's lock: their work areas read the table.
  const std::vector<Screen> all = screens();
  (void)internal::with_table([&](Table& table) {
    // Each entry is tested again, because another process may have applied or replaced its request
    // while the lock was released.
    for (std::uint32_t i = 0; i < table.window_count; ++i) {
      WindowEntry& e = table.windows[i];
      if (e.pending.kind != PendingRequest::kNone && !e.hung && e.pending.due_ns <= now)
        apply(all, e);
    }
  });
}

std::expected<Placement, SystemError> get_window_placement(Hwnd window) {
  apply_due_requests();
  const auto e = read_entry(window);
  if (!e) return std::unexpected(invalid_window());
  Placement p;
  p.flags = e->restore_to_maximized ? win32::kWpfRestoreToMaximized : 0;
  switch (static_cast<ShowState>(e->show)) {
    case ShowState::Normal: p.show_cmd = win32::kSwShowNormal; break;
    case ShowState::Maximized: p.show_cmd = win32::kSwShowMaximized; break;
    case ShowState::Minimized: p.show_cmd = win32::kSwShowMinimized; break;
  }
  p.normal = placement_coordinates(screens(), *e, restored_rect(*e), -1);
  return p;
}

std::expected<void, SystemError> set_window_placement(Hwnd window, const Placement& placement) {
  const std::uint32_t own = platform::current_process_id();
  auto done = change_entry(window, [&](Table&, WindowEntry& e) {
    queue(e, {PendingRequest::kPlacement, 0, placement.normal, placement.flags, placement.show_cmd},
          e.process_id != own && (placement.flags & win32::kWpfAsyncWindowPlacement) != 0);
  });
  // This takes the table's lock itself, so it must wait until change_entry has returned. Success
  // means the request was queued; a hung window keeps it waiting.
  if (done) apply_due_requests();
  return done;
}

bool is_iconic(Hwnd window) {
  apply_due_requests();
  const auto e = read_entry(window);
  return e && static_cast<ShowState>(e->show) == ShowState::Minimized;
}

bool is_zoomed(Hwnd window) {
  apply_due_requests();
  const auto e = read_entry(window);
  return e && static_cast<ShowState>(e->show) == ShowState::Maximized;
}

std::uint32_t get_dpi_for_window(Hwnd window) {
  apply_due_requests();
  const auto e = read_entry(window);
  return e ? dpi_of(screens(), *e) : 0;
}

std::optional<DpiAwareness> window_dpi_awareness(Hwnd window) {
  const auto e = read_entry(window);
  if (!e) return std::nullopt;
  return static_cast<DpiAwareness>(e->dpi_awareness);
}

DpiAwareness set_thread_dpi_awareness(DpiAwareness awareness) {
  return std::exchange(thread_awareness, awareness);
}

std::expected<std::int64_t, SystemError> send_message_timeout(Hwnd window,
                                                              std::uint32_t timeout_ms) {
  // The answer rests on this copy, so a window that stops hanging during the sleep still ends in a
  // timeout.
  const auto e = read_entry(window);
  if (!e) return std::unexpected(invalid_window());
  if (!e->hung) return 1;
  window_clock().sleep_for(std::chrono::milliseconds(timeout_ms));
  return std::unexpected(SystemError::win32(win32::kErrorTimeout));
}

std::optional<WindowState> window_state(Hwnd window) {
  apply_due_requests();
  const auto e = read_entry(window);
  if (!e) return std::nullopt;
  return WindowState{static_cast<ShowState>(e->show),
                     restored_rect(*e),
                     e->restore_to_maximized,
                     static_cast<DpiAwareness>(e->dpi_awareness),
                     dpi_of(screens(), *e),
                     e->reply_delay_ms,
                     e->hung};
}

std::expected<void, SystemError> set_up_window(Hwnd window, const WindowState& state) {
  const std::vector<Screen> all = screens();
  // Only a missing thread id is filled in, so a second setup keeps the first one. Process 5000
  // with handle 0x10010 gets 5000 + 1 + 16 = 5017.
  return change_entry(window, [&](Table&, WindowEntry& e) {
    // A simulated application's window has a thread of its own.
    if (e.thread_id == 0)
      e.thread_id = e.process_id + 1 + static_cast<std::uint32_t>(window & 0xFFF);
    e.restore_to_maximized = state.restore_to_maximized;
    e.dpi_awareness = static_cast<std::uint8_t>(state.awareness);
    e.reply_delay_ms = state.reply_delay_ms;
    e.hung = state.hung;
    show(all, e, state.show, state.normal);
  });
}

std::expected<void, SystemError> set_window_hung(Hwnd window, bool hung) {
  return change_entry(window, [&](Table&, WindowEntry& e) { e.hung = hung; });
}

std::expected<void, SystemError> set_show_state(Hwnd window, ShowState state) {
  const std::vector<Screen> all = screens();
  // A request still pending is left in place and will be applied over this state when due.
  return change_entry(window,
                      [&](Table&, WindowEntry& e) { show(all, e, state, restored_rect(e)); });
}

std::expected<void, SystemError> reuse_window(Hwnd window, std::string_view class_name) {
  return change_entry(window, [&](Table&, WindowEntry& e) {
    internal::copy_text(e.class_name, sizeof e.class_name, class_name);
    e.thread_id += 2;
    // A request meant for the old window must not reach the new one behind the same handle.
    e.pending = {};
  });
}

}  // namespace vorn::sim
