/*
 * Window changes here are queued requests: set_window_placement and set_window_pos record a call
 * and hand request a closure with a due time. Nearly every query on a window goes through current,
 * which first applies the requests that are due and then looks the window up, while settle derives
 * the window rectangle again after each change. No thread or timer runs, so delayed changes appear
 * just when the test's clock has moved and a call comes in. Refused calls leave their code for
 * last_error.
 */
#pragma once

// An in-process window system behind the WindowApi seam, on a ManualClock: other processes'
// windows with show states, placements, DPI, reply delays and hangs, and a record of every call
// that changes a window or probes it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utf.h"
#include "support/manual_clock.h"
#include "window_migration/window_api.h"

namespace vorn::window_migration::testing_support {

enum class Show { Normal, Maximized, Minimized };

struct FakeMonitor {
  Hmonitor handle = 0;
  MonitorInfo info;
  std::uint32_t dpi = 96;
};

struct FakeWindow {
  // With 0, add picks a handle.
  Hwnd hwnd = 0;
  std::uint32_t process_id = 100;
  std::uint32_t thread_id = 200;
  std::string class_name = "App";
  bool visible = true;
  bool cloaked = false;
  std::uint32_t ex_style = 0;
  Show show = Show::Normal;
  Rect normal;  // screen coordinates; the window rectangle while normal
  Rect outer;   // kept by the fake from show and normal
  bool restore_to_maximized = false;
  bool per_monitor_aware = true;
  // For a per-monitor aware window add replaces this with the DPI of the monitor it lies on; for
  // others the value stays.
  std::uint32_t dpi = 96;
  // Counts for asynchronous requests alone; the others are due at once.
  core::Duration reply_delay{};
  // Holds back queued requests and makes send_message_timeout run into its timeout. Once cleared,
  // the requests that are due apply at the next lookup.
  bool hung = false;
  bool never_settles = false;  // accepts requests and applies none
  // A test closes a window by clearing this; the entry stays in the list, but lookups pass over it
  // and its queued requests are dropped.
  bool alive = true;
};

// A display row as the enumeration gives it.
inline display::Display display_row(std::string id, Rect rect, bool primary,
                                    bool is_virtual = false) {
  display::Display d;
  d.id = std::move(id);
  d.rect = rect;
  d.primary = primary;
  d.virtual_display = is_virtual;
  return d;
}

class FakeWindowApi final : public WindowApi {
 public:
  // The clock is kept by reference and has to outlive the fake.
  explicit FakeWindowApi(test::ManualClock& clock) : clock_(clock) {}

  // Fill this before adding windows, because add takes DPI and maximized rectangles from it.
  std::vector<FakeMonitor> monitors;
  std::vector<FakeWindow> windows;  // front to back
  std::uint32_t own_pid = 1;
  Hwnd desktop = 0x10, shell = 0x20;
  std::vector<std::string> calls;  // "SetWindowPos", "SetWindowPlacement(<showCmd>)", "WM_NULL"
  // Failures: the Win32 code the next such call leaves (0: none).
  std::uint32_t fail_get_window_rect = 0;
  // Fails with code 0 and stays on until the test clears it.
  bool fail_get_window_rect_silently = false;
  std::uint32_t fail_set_window_placement = 0;
  // Stays set after a failure, while the codes for the window rectangle and the placement are used
  // up by one call.
  std::uint32_t fail_enum_windows = 0;
  // Called before every request is applied; a test closes or replaces windows in it.
  std::function<void(FakeWindowApi&)> before_request;
  std::uint32_t thread_context_changes = 0;
  DpiAwarenessContext thread_context = -1;  // unaware

  // Puts the window behind those already there. The first free handle is 0x1000, the next 0x1004.
  // The returned reference points into the vector, so a later add may invalidate it.
  FakeWindow& add(FakeWindow w) {
    if (w.hwnd == 0) w.hwnd = 0x1000 + 4 * windows.size();
    if (const FakeMonitor* m = monitor_at(w.normal); m && w.per_monitor_aware) w.dpi = m->dpi;
    windows.push_back(w);
    settle(windows.back());
    return windows.back();
  }
  // Looks up without applying queued requests. Closed entries are skipped, so a new window may
  // reuse a closed one's handle.
  FakeWindow* find(Hwnd hwnd) {
    for (FakeWindow& w : windows)
      if (w.hwnd == hwnd && w.alive) return &w;
    return nullptr;
  }
  // The monitor with the largest overlap, the earlier one on a tie, and null without any overlap.
  // With monitors meeting at x = 1920, a window from 1800 to 2100 overlaps them by 120 and 180 and
  // belongs to the second.
  const FakeMonitor* monitor_at(const Rect& r) {
    const FakeMonitor* best = nullptr;
    std::int64_t best_area = 0;
    for (const FakeMonitor& m : monitors) {
      const std::int64_t w =
          std::min(r.right, m.info.monitor.right) - std::max(r.left, m.info.monitor.left);
      const std::int64_t h =
          std::min(r.bottom, m.info.monitor.bottom) - std::max(r.top, m.info.monitor.top);
      if (w > 0 && h > 0 && w * h > best_area) best = &m, best_area = w * h;
    }
    return best;
  }

  bool enum_windows(const std::function<bool(Hwnd)>& callback) override {
    if (fail_enum_windows != 0) return fail(fail_enum_windows);
    // The handles are copied first, so the callback may add or close windows without disturbing
    // the walk.
    std::vector<Hwnd> handles;
    for (const FakeWindow& w : windows)
      if (w.alive) handles.push_back(w.hwnd);
    for (Hwnd h : handles)
      if (!callback(h)) return fail(0);
    return true;
  }
  bool is_window_visible(Hwnd hwnd) override {
    return with(hwnd, [](auto& w) { return w.visible; });
  }
  Hwnd get_desktop_window() override { return desktop; }
  Hwnd get_shell_window() override { return shell; }
  std::uint32_t get_window_thread_process_id(Hwnd hwnd, std::uint32_t& pid) override {
    FakeWindow* w = current(hwnd);
    pid = w ? w->process_id : 0;
    return w ? w->thread_id : 0;
  }
  std::uint32_t get_current_process_id() override { return own_pid; }
  bool is_iconic(Hwnd hwnd) override {
    return with(hwnd, [](auto& w) { return w.show == Show::Minimized; });
  }
  bool is_zoomed(Hwnd hwnd) override {
    return with(hwnd, [](auto& w) { return w.show == Show::Maximized; });
  }
  bool is_window(Hwnd hwnd) override { return current(hwnd) != nullptr; }
  int get_class_name(Hwnd hwnd, std::u16string& name) override {
    FakeWindow* w = current(hwnd);
    if (!w) return fail(kInvalidHandle);
    name = core::utf8_to_utf16(w->class_name);
    return static_cast<int>(name.size());
  }
  // The index is ignored: whatever is asked for, the answer is the extended style.
  std::int64_t get_window_long_ptr(Hwnd hwnd, int) override {
    FakeWindow* w = current(hwnd);
    return w ? w->ex_style : 0;
  }
  std::int32_t dwm_get_cloaked(Hwnd hwnd, std::uint32_t& cloaked) override {
    FakeWindow* w = current(hwnd);
    // The error comes back as an HRESULT whose low part, 0x578, is 1400, the same code the other
    // calls leave for a gone window.
    if (!w) return static_cast<std::int32_t>(0x80070578);
    cloaked = w->cloaked ? 2 : 0;
    return 0;
  }
  bool get_window_rect(Hwnd hwnd, Rect& rect) override {
    if (fail_get_window_rect != 0) return fail(std::exchange(fail_get_window_rect, 0));
    if (fail_get_window_rect_silently) return fail(0);
    FakeWindow* w = current(hwnd);
    if (!w) return fail(kInvalidHandle);
    rect = w->outer;
    return true;
  }
  bool get_window_placement(Hwnd hwnd, WindowPlacement& p) override {
    FakeWindow* w = current(hwnd);
    if (!w) return fail(kInvalidHandle);
    p.flags = w->restore_to_maximized ? win32::kWpfRestoreToMaximized : 0;
    // The show commands are 1 for normal, 2 for minimized and 3 for maximized;
    // set_window_placement maps them back the same way.
    p.show_cmd = w->show == Show::Minimized ? 2 : w->show == Show::Maximized ? 3 : 1;
    p.min_position = {-1, -1};
    p.max_position = {-1, -1};
    p.normal_position = to_workspace(*w, w->normal, -1);
    return true;
  }
  bool set_window_placement(Hwnd hwnd, const WindowPlacement& p) override {
    // Recorded before the checks, so refused attempts are counted too.
    calls.push_back("SetWindowPlacement(" + std::to_string(p.show_cmd) + ")");
    if (fail_set_window_placement != 0) return fail(std::exchange(fail_set_window_placement, 0));
    if (!current(hwnd)) return fail(kInvalidHandle);
    // The closure holds its own copy of the placement, since it may run long after this call has
    // returned true. It leaves the window's DPI alone.
    request(hwnd, (p.flags & win32::kWpfAsyncWindowPlacement) != 0, [p, this](FakeWindow& w) {
      w.normal = to_workspace(w, p.normal_position, +1);
      w.restore_to_maximized = (p.flags & win32::kWpfRestoreToMaximized) != 0;
      w.show = p.show_cmd == 2 ? Show::Minimized : p.show_cmd == 3 ? Show::Maximized : Show::Normal;
    });
    return true;
  }
  bool set_window_pos(Hwnd hwnd, Hwnd, std::int32_t x, std::int32_t y, std::int32_t cx,
                      std::int32_t cy, std::uint32_t flags) override {
    calls.push_back("SetWindowPos");
    last_set_window_pos_flags = flags;
    if (!current(hwnd)) return fail(kInvalidHandle);
    // 0x4000 is SWP_ASYNCWINDOWPOS, the one flag that has an effect here; the others are just
    // recorded.
    request(hwnd, (flags & 0x4000) != 0, [=, this](FakeWindow& w) {
      const FakeMonitor* m = monitor_at({x, y, x + cx, y + cy});
      std::int64_t width = cx, height = cy;
      // An 800 wide request from 96 dpi to a 144 dpi monitor ends up 1200 wide. The window then
      // has 144 dpi, so the same request made again gives exactly 800.
      if (m && w.per_monitor_aware && m->dpi != w.dpi) {  // rescales as it crosses, as apps do
        width = width * m->dpi / w.dpi;
        height = height * m->dpi / w.dpi;
      }
      w.normal = {x, y, static_cast<std::int32_t>(x + width),
                  static_cast<std::int32_t>(y + height)};
      if (m && w.per_monitor_aware) w.dpi = m->dpi;
    });
    return true;
  }
  std::uint32_t last_set_window_pos_flags = 0;
  Hmonitor monitor_from_window(Hwnd hwnd, std::uint32_t) override {
    FakeWindow* w = current(hwnd);
    if (!w) return 0;
    // A minimized window's rectangle is parked far off screen, so its normal position decides. The
    // flags are ignored: without an overlap the answer is 0, not the nearest monitor.
    const FakeMonitor* m = monitor_at(w->show == Show::Minimized ? w->normal : w->outer);
    return m ? m->handle : 0;
  }
  Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t) override {
    const FakeMonitor* m = monitor_at(rect);
    return m ? m->handle : 0;
  }
  bool get_monitor_info(Hmonitor handle, MonitorInfo& info) override {
    for (const FakeMonitor& m : monitors)
      if (m.handle == handle) return info = m.info, true;
    return fail(87);
  }
  std::uint32_t get_dpi_for_window(Hwnd hwnd) override {
    if (hwnd == kProbe) return probe_dpi;
    FakeWindow* w = current(hwnd);
    return w ? w->dpi : 0;
  }
  DpiAwarenessContext get_window_dpi_awareness_context(Hwnd hwnd) override {
    FakeWindow* w = current(hwnd);
    // -3 is per-monitor aware and -1 unaware; a gone window also gives -1.
    return w && w->per_monitor_aware ? -3 : -1;
  }
  int get_awareness_from_dpi_awareness_context(DpiAwarenessContext c) override {
    return c == -3 || c == -4 ? 2 : 0;
  }
  DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext c) override {
    // Counts the switch back as well, so a change that is properly undone adds two.
    ++thread_context_changes;
    return std::exchange(thread_context, c);
  }
  std::uint32_t fail_probe = 0;
  std::uint32_t probe_dpi = 0;
  DpiAwarenessContext probe_context = 0;
  Hwnd create_window_ex(std::uint32_t, const std::u16string& cls, const std::u16string&,
                        std::uint32_t, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h) override {
    // Kept so that a test can see under which DPI context the probe window was made.
    probe_context = thread_context;
    if (fail_probe != 0) return fail(fail_probe);
    if (cls != u"STATIC") return fail(1407);
    const FakeMonitor* m = monitor_at({x, y, x + w, y + h});
    // The probe learns its monitor's DPI just under context -4, per-monitor aware version 2; under
    // any other it sees 96.
    probe_dpi = m && thread_context == -4 ? m->dpi : 96;
    return kProbe;
  }
  bool destroy_window(Hwnd hwnd) override { return hwnd == kProbe || fail(kInvalidHandle); }
  std::int64_t send_message_timeout(Hwnd hwnd, std::uint32_t message, std::uint64_t, std::int64_t,
                                    std::uint32_t, std::uint32_t timeout) override {
    if (message == win32::kWmNull) calls.push_back("WM_NULL");
    FakeWindow* w = current(hwnd);
    if (!w) return fail(kInvalidHandle);
    if (w->hung) {
      // A hung window uses up the whole timeout on the manual clock, so the caller's time limits
      // run down without any real waiting.
      clock_.advance(std::chrono::milliseconds(timeout));
      return fail(1460);  // ERROR_TIMEOUT
    }
    return 1;
  }
  bool peek_message(std::uint32_t) override { return false; }
  std::uint32_t last_error() override { return last_error_; }

 private:
  static constexpr Hwnd kProbe = 0xF00D;
  static constexpr std::uint32_t kInvalidHandle = 1400;

  struct Pending {
    core::TimePoint due;
    Hwnd hwnd;
    std::function<void(FakeWindow&)> apply;
  };

  // Applies what is due, then finds the window.
  FakeWindow* current(Hwnd hwnd) {
    // Goes through the requests of all windows, not just the one asked for. The closures must not
    // call current or request, which would change pending_ under this iterator.
    for (auto it = pending_.begin(); it != pending_.end();) {
      FakeWindow* w = find(it->hwnd);
      // Held requests stay in the queue and do not block those of other windows.
      if (w && (w->hung || w->never_settles)) {
        ++it;
        continue;
      }
      if (w && it->due <= clock_.now()) {
        it->apply(*w);
        settle(*w);
      }
      // Drops what was applied and what belongs to a closed window; the rest waits for its due
      // time.
      if (!w || it->due <= clock_.now())
        it = pending_.erase(it);
      else
        ++it;
    }
    return find(hwnd);
  }
  template <typename F>
  bool with(Hwnd hwnd, F f) {
    FakeWindow* w = current(hwnd);
    return w && f(*w);
  }
  void request(Hwnd hwnd, bool async, std::function<void(FakeWindow&)> apply) {
    // Runs before the lookup, so a window closed in it never receives the request.
    if (before_request) before_request(*this);
    FakeWindow* w = find(hwnd);
    pending_.push_back(
        {clock_.now() + (async && w ? w->reply_delay : core::Duration{}), hwnd, std::move(apply)});
    // A request without delay takes effect here, before the caller returns. With a delay of 50 ms
    // it waits for the first lookup at least 50 ms later.
    current(hwnd);
  }
  // The window rectangle follows the show state and the normal position. The DPI changes only
  // when a move takes the window across (its placement alone does not rescale it).
  void settle(FakeWindow& w) {
    const FakeMonitor* m = monitor_at(w.normal);
    if (w.show == Show::Minimized) {
      w.outer = {-32000, -32000, -31840, -31972};
      return;
    }
    // A maximized window fills the work area of the monitor under its normal position; off every
    // monitor it keeps the normal rectangle.
    w.outer = w.show == Show::Maximized && m ? m->info.work : w.normal;
  }
  // Screen to workspace (sign -1) or back (+1) on the monitor the rectangle lies on.
  Rect to_workspace(const FakeWindow& w, Rect r, int sign) {
    // Placements of tool windows are in screen coordinates, so they are not shifted.
    if ((w.ex_style & win32::kWsExToolWindow) != 0) return r;
    const FakeMonitor* m = monitor_at(r);
    if (!m) return r;
    // With a 40 pixel bar along the monitor's top, a screen top of 140 is 100 in workspace
    // coordinates, and +1 turns it back into 140.
    const std::int32_t dx = sign * (m->info.work.left - m->info.monitor.left);
    const std::int32_t dy = sign * (m->info.work.top - m->info.monitor.top);
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  bool fail(std::uint32_t code) {
    // The false returned below becomes 0 in callers that return a count or a handle. Successful
    // calls do not reset the code.
    last_error_ = code;
    return false;
  }

  test::ManualClock& clock_;
  std::vector<Pending> pending_;
  std::uint32_t last_error_ = 0;
};

}  // namespace vorn::window_migration::testing_support
