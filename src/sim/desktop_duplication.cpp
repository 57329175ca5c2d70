/*
 * Turns the simulated windows and knobs of one monitor into a stream of frames with move and dirty
 * rectangles. An acquire first checks that the access still holds, then hands out a prepared
 * frame, a pointer-only frame or the difference between the content drawn last and the content
 * now; without one it sleeps until the next refresh or the deadline and looks again. A frame
 * handed out must be released before the next acquire. The state of a duplication has no lock of
 * its own; the mutex here guards the map of prepared frames.
 */
#include "sim/desktop_duplication.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "sim/desktop_session.h"
#include "sim/live_state.h"
#include "sim/windows.h"

namespace vorn::sim {
namespace {

// A refresh period in picoseconds, so that 59.951 Hz keeps its fraction.
std::int64_t period_ps(const Mode& mode) {
  // Zeros are replaced so that the division never meets one. 60000/1001 gives 1001 * 10^12 / 60000
  // = 16,683,333,333 ps, the fraction cut off.
  const std::int64_t numerator = mode.refresh_numerator == 0 ? 60 : mode.refresh_numerator;
  const std::int64_t denominator = mode.refresh_denominator == 0 ? 1 : mode.refresh_denominator;
  return denominator * 1'000'000'000'000 / numerator;
}

std::int64_t nanoseconds(core::TimePoint time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Rectangles that do not meet give an inverted or zero-sized result, so callers test it with
// empty(). Right and bottom are exclusive: {0,0,10,10} and {10,0,20,10} give left = right = 10, no
// overlap.
Rect intersection(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool overlaps(const Rect& a, const Rect& b) { return !empty(intersection(a, b)); }

bool contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// `a` less `b`: up to four rectangles.
void subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
  const Rect cut = intersection(a, b);
  if (empty(cut)) {
    out.push_back(a);
    return;
  }
  // The strips above and below the cut take the full width, those beside it only its rows, so no
  // pixel is listed twice. {0,0,100,100} less {10,20,110,120} has the cut {10,20,100,100} and
  // leaves {0,0,100,20} and {0,20,10,100}; the other two parts are empty.
  const Rect parts[] = {{a.left, a.top, a.right, cut.top},
                        {a.left, cut.bottom, a.right, a.bottom},
                        {a.left, cut.top, cut.left, cut.bottom},
                        {cut.right, cut.top, a.right, cut.bottom}};
  for (const Rect& part : parts)
    if (!empty(part)) out.push_back(part);
}

bool is_background_window(const WindowInfo& window) {
  return window.class_name == "#32769" || window.class_name == "WorkerW" ||
         window.class_name == "Progman";
}

std::uint32_t colour_of(std::uint64_t handle) {
  return static_cast<std::uint32_t>((handle * 2654435761u) >> 8) & 0xFFFFFF;
}

std::mutex prepared_mutex;
std::map<std::string, std::shared_ptr<const PreparedFrames>, std::less<>> prepared_frames;

std::shared_ptr<const PreparedFrames> prepared_for(std::string_view monitor) {
  std::lock_guard lock(prepared_mutex);
  const auto found = prepared_frames.find(monitor);
  return found == prepared_frames.end() ? nullptr : found->second;
}

const Monitor* find_active(const Machine& machine, std::string_view name) {
  for (const Monitor* monitor : active_monitors(machine))
    if (monitor->name == name) return monitor;
  return nullptr;
}

// Clamped in 64 bits before the narrowing, so an oversized knob reads as 100 instead of wrapping
// around. A missing knob means no band.
std::int32_t animate_percent(const Machine& machine, std::string_view monitor) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      knob(machine, desktop_knob(monitor, "animate_percent")).value_or(0), 0, 100));
}

DesktopContent content_now(std::int32_t animate_percent, const Mode& mode, const Rect& desktop,
                           core::TimePoint now) {
  DesktopContent content;
  content.animate_percent = animate_percent;
  // The refresh count is part of the comparison in take_change(), so it stays 0 without a band.
  // Otherwise a still desktop would differ at each refresh and never reach the time-out.
  if (content.animate_percent > 0) content.refresh = refresh_count(mode, now);
  content.windows = windows_on(desktop);
  return content;
}

// The changes between two contents, as DXGI reports them: one move rectangle (with the dirty
// rectangles of what it uncovered) when a single window moved in the open, otherwise the old
// and new places of every window that changed, and the band when it moved.
void describe_change(const DesktopContent& before, const DesktopContent& after, const Rect& bounds,
                     DuplicatedFrame& frame) {
  std::vector<Rect> dirty;
  std::optional<Rect> band;
  if (before.animate_percent != after.animate_percent || before.refresh != after.refresh) {
    // The taller of the two bands, so that rows the band has left are redrawn too: on 1080 rows,
    // going from 50 to 25 percent marks 540 rows, not 270.
    const std::int32_t rows = std::max(animated_rows(bounds.bottom, before.animate_percent),
                                       animated_rows(bounds.bottom, after.animate_percent));
    if (rows > 0) band = Rect{0, 0, bounds.right, rows};
  }
  std::vector<std::size_t> changed;  // indices into after.windows
  std::vector<Rect> changed_before;  // places of windows changed or gone
  std::vector<Rect> changed_after;
  // A window changed when it came, went, moved or changed its place in the stacking order of
  // the windows on the monitor both before and after.
  const auto find = [](const std::vector<DesktopWindow>& list, std::uint64_t handle) {
    return std::find_if(list.begin(), list.end(),
                        [&](const DesktopWindow& w) { return w.handle == handle; });
  };
  const auto common_order = [&](const std::vector<DesktopWindow>& list,
                                const std::vector<DesktopWindow>& other) {
    // Ranks count only windows present in both lists. When A closes in A, B, C, the windows B and
    // C keep ranks 0 and 1; with plain indices they would seem to have changed places and be
    // reported dirty.
    std::vector<std::uint64_t> order;
    for (const DesktopWindow& w : list)
      if (find(other, w.handle) != other.end()) order.push_back(w.handle);
    return order;
  };
  const std::vector<std::uint64_t> order_before = common_order(before.windows, after.windows);
  const std::vector<std::uint64_t> order_after = common_order(after.windows, before.windows);
  const auto rank = [](const std::vector<std::uint64_t>& order, std::uint64_t handle) {
    return std::find(order.begin(), order.end(), handle) - order.begin();
  };
  const auto changed_between = [&](const DesktopWindow& w, const std::vector<DesktopWindow>& other,
                                   const std::vector<std::uint64_t>& own_order,
                                   const std::vector<std::uint64_t>& other_order) {
    const auto found = find(other, w.handle);
    return found == other.end() || *found != w ||
           rank(own_order, w.handle) != rank(other_order, w.handle);
  };
  for (const DesktopWindow& w : before.windows)
    if (changed_between(w, after.windows, order_before, order_after))
      changed_before.push_back(w.rect);
  for (std::size_t i = 0; i < after.windows.size(); ++i) {
    if (changed_between(after.windows[i], before.windows, order_after, order_before)) {
      changed.push_back(i);
      changed_after.push_back(after.windows[i].rect);
    }
  }
  if (before.windows.size() == after.windows.size() && changed.size() == 1 &&
      changed_before.size() == 1) {
    const Rect from = changed_before[0];
    const Rect to = changed_after[0];
    const bool same_size = from.right - from.left == to.right - to.left &&
                           from.bottom - from.top == to.bottom - to.top;
    // A move tells the consumer to copy pixels of the previous frame, so both places must lie
    // wholly on the monitor and clear of the band and the other windows. Otherwise the copy would
    // carry foreign pixels along or lack some.
    bool in_the_open = same_size && contains(bounds, from) && contains(bounds, to) &&
                       !(band && (overlaps(*band, from) || overlaps(*band, to)));
    for (std::size_t i = 0; in_the_open && i < after.windows.size(); ++i)
      if (i != changed[0] &&
          (overlaps(after.windows[i].rect, from) || overlaps(after.windows[i].rect, to)))
        in_the_open = false;
    if (in_the_open) {
      frame.moves.push_back({from.left, from.top, to});
      subtract(from, to, dirty);
      changed_before.clear();
      changed_after.clear();
    }
  }
  if (band) dirty.push_back(*band);
  for (const Rect& r : changed_before) dirty.push_back(r);
  for (const Rect& r : changed_after) dirty.push_back(r);
  for (const Rect& r : dirty) {
    // Windows keep their full rectangles even where they hang over the monitor's edge, so the cut
    // to the monitor happens here.
    const Rect clipped = intersection(r, bounds);
    if (!empty(clipped)) frame.dirty.push_back(clipped);
  }
}

}  // namespace

// In 128 bits: nanoseconds times 1000 outgrow 64 bits after about 106 days of a clock.
__extension__ using Wide = __int128;

std::uint64_t refresh_count(const Mode& mode, core::TimePoint time) {
  const std::int64_t ns = nanoseconds(time);
  return ns <= 0 ? 0 : static_cast<std::uint64_t>(Wide{ns} * 1000 / period_ps(mode));
}

core::TimePoint refresh_start(const Mode& mode, std::uint64_t refresh) {
  // Rounded up, so that the start of a refresh counts as part of it.
  const auto ns = static_cast<std::int64_t>((Wide{refresh} * period_ps(mode) + 999) / 1000);
  return core::TimePoint{} +
         std::chrono::duration_cast<core::Duration>(std::chrono::nanoseconds(ns));
}

void prepare_frames(std::string_view monitor, std::shared_ptr<const PreparedFrames> frames) {
  std::lock_guard lock(prepared_mutex);
  // An entry without images counts as null, because acquire_next_frame() takes the image index
  // modulo their number. Duplications already made keep the frames they began with through their
  // own shared pointer.
  if (frames && !frames->images.empty())
    prepared_frames.insert_or_assign(std::string(monitor), std::move(frames));
  else if (const auto found = prepared_frames.find(monitor); found != prepared_frames.end())
    prepared_frames.erase(found);
}

std::string desktop_knob(std::string_view monitor, std::string_view field) {
  std::string name = "desktop.";
  name.append(monitor).append(".").append(field);
  return name;
}

std::vector<DesktopWindow> windows_on(const Rect& desktop) {
  std::vector<DesktopWindow> windows;
  const std::vector<WindowInfo> all = top_level_windows();
  for (auto window = all.rbegin(); window != all.rend(); ++window) {
    if (!window->visible() || window->cloaked || is_background_window(*window)) continue;
    if (!overlaps(window->rect, desktop)) continue;
    const Rect& r = window->rect;
    // Moved to the monitor's origin but not clipped: on a desktop starting at x = 1920, a window
    // from 1900 to 2000 gets left -20 and right 80. describe_change() needs the full place to tell
    // whether a move stays on the monitor.
    windows.push_back({window->handle,
                       {r.left - desktop.left, r.top - desktop.top, r.right - desktop.left,
                        r.bottom - desktop.top},
                       colour_of(window->handle)});
  }
  return windows;
}

std::expected<Image, std::string> current_desktop(std::string_view monitor, core::Clock& clock) {
  const auto machine = read_machine_snapshot();
  if (!machine) return std::unexpected(machine.error().message);
  const Monitor* found = find_active(**machine, monitor);
  if (!found) return std::unexpected("no monitor on the desktop is named " + std::string(monitor));
  const Rect rect = desktop_rect(*found);
  const std::int32_t width = rect.right - rect.left;
  const std::int32_t height = rect.bottom - rect.top;
  Image image(width, height);
  draw_desktop(
      image, desktop_background(width, height),
      content_now(animate_percent(**machine, found->name), found->current, rect, clock.now()),
      {0, 0, width, height});
  return image;
}

std::expected<std::unique_ptr<DesktopDuplication>, std::uint32_t> DesktopDuplication::create(
    std::string_view name, core::Clock& clock) {
  // The session is read once, so the desktop tested here and the change count kept for lost()
  // belong together. A change counted after this reading shows up as a lost access at the next
  // acquire.
  const DesktopSession session = desktop_session();
  if (session.input_desktop != kDefaultDesktop) return std::unexpected(dxgi::kEAccessDenied);
  const auto machine = read_machine_snapshot();
  if (!machine) return std::unexpected(dxgi::kErrorNotFound);
  const Monitor* found = find_active(**machine, name);
  if (!found) return std::unexpected(dxgi::kErrorNotFound);
  DuplicatedMonitor monitor{found->name, desktop_rect(*found), found->current, found->rotation};
  // These two knobs are fixed for the life of the duplication, unlike animate_percent and
  // pointer_frames, which lost() reads anew.
  monitor.format = static_cast<std::uint32_t>(
      knob(**machine, desktop_knob(found->name, "format")).value_or(dxgi::kFormatB8G8R8A8Unorm));
  monitor.shader_readable =
      knob(**machine, desktop_knob(found->name, "shader_readable")).value_or(1) != 0;
  return std::unique_ptr<DesktopDuplication>(
      new DesktopDuplication(std::move(monitor), session.changes, clock));
}

// The members depend on their order of declaration: background_ is sized from monitor_, since the
// parameter has been moved from, and shown_ starts out pointing at background_.
DesktopDuplication::DesktopDuplication(DuplicatedMonitor monitor, std::uint64_t session_changes,
                                       core::Clock& clock)
    : monitor_(std::move(monitor)),
      session_changes_(session_changes),
      clock_(clock),
      background_(desktop_background(monitor_.desktop.right - monitor_.desktop.left,
                                     monitor_.desktop.bottom - monitor_.desktop.top)),
      prepared_(prepared_for(monitor_.name)) {}

DesktopDuplication::~DesktopDuplication() = default;

bool DesktopDuplication::lost() {
  if (lost_) return true;
  // The kept state is handed out while the file is unchanged, so this look is cheap.
  const auto machine = read_machine_snapshot();
  if (!machine) return true;  // unknown: the next call looks again
  const Monitor* now = find_active(**machine, monitor_.name);
  // Once set, lost_ stays set, even if the old mode comes back; the owner has to create a new
  // duplication.
  lost_ = !now || desktop_rect(*now) != monitor_.desktop || now->current != monitor_.mode ||
          now->rotation != monitor_.rotation;
  if (lost_) return true;
  animate_percent_ = animate_percent(**machine, monitor_.name);
  pointer_frames_ = knob(**machine, desktop_knob(monitor_.name, "pointer_frames")).value_or(0) != 0;
  lost_ = desktop_session().changes != session_changes_;
  return lost_;
}

// Compares with drawn_, the content of the last desktop frame, and on a difference fills the
// frame, brings the image up to date and stores the new content. The first call reports the whole
// monitor without comparing, since an empty desktop equals the initial drawn_ and would give no
// frame.
bool DesktopDuplication::take_change(const DesktopContent& now, DuplicatedFrame& frame) {
  const Rect bounds{0, 0, background_.width, background_.height};
  frame = {};
  if (!drawn_once_) {
    drawn_once_ = true;
    frame.dirty.push_back(bounds);
  } else if (now == drawn_) {
    return false;
  } else {
    describe_change(drawn_, now, bounds, frame);
  }
  drawn_ = now;
  if (shows_background(drawn_)) {
    shown_ = &background_;
    // image_ is not updated while the background is shown, so the next content with a window or
    // band must be drawn in full.
    image_drawn_ = false;
    return true;
  }
  if (!image_drawn_) {
    if (image_.bgra.empty()) image_ = Image(background_.width, background_.height);
    draw_desktop(image_, background_, drawn_, bounds);
    image_drawn_ = true;
  } else {
    // Outside these areas image_ already matches the new content. Move destinations are drawn as
    // well, because they are not among the dirty rectangles.
    for (const Rect& r : frame.dirty) draw_desktop(image_, background_, drawn_, r);
    for (const MovedArea& move : frame.moves)
      draw_desktop(image_, background_, drawn_, move.destination);
  }
  shown_ = &image_;
  return true;
}

std::uint32_t DesktopDuplication::acquire_next_frame(std::uint32_t timeout_ms,
                                                     DuplicatedFrame& frame) {
  // Tested before the loss of access, so a held frame has to be released before the loss is
  // reported.
  if (held_) return dxgi::kErrorInvalidCall;
  const core::TimePoint deadline = clock_.now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (lost()) return dxgi::kErrorAccessLost;
    const core::TimePoint now = clock_.now();
    if (prepared_) {
      frame = {};
      frame.last_present_time = nanoseconds(now) / 100 + 1;
      frame.accumulated_frames = 1;
      if (prepared_->dirty.empty())
        frame.dirty.push_back({0, 0, background_.width, background_.height});
      else
        frame.dirty = prepared_->dirty;
      // The images are handed out in turn, starting over after the last. shown_ points into
      // prepared_, which the duplication keeps alive.
      shown_ = &prepared_->images[next_prepared_++ % prepared_->images.size()];
      held_ = true;
      return 0;
    }
    // One pointer-only frame can follow a desktop frame. It leaves last_present_time at 0 and the
    // image as it was, and goes ahead of a desktop change already waiting, which the next acquire
    // then finds.
    if (pointer_frame_due_ && pointer_frames_) {
      pointer_frame_due_ = false;
      frame = {};
      frame.last_mouse_update_time = nanoseconds(now) / 100;
      held_ = true;
      return 0;
    }
    const std::uint64_t refresh = refresh_count(monitor_.mode, now);
    if (take_change(content_now(animate_percent_, monitor_.mode, monitor_.desktop, now), frame)) {
      // In units of 100 ns. The added 1 keeps the time above 0 even at refresh 0, since 0 marks a
      // pointer-only frame.
      frame.last_present_time = nanoseconds(refresh_start(monitor_.mode, refresh)) / 100 + 1;
      // Counts the refreshes since the last desktop frame: drawn at 100 and now at 103 gives 3.
      // Two changes within one refresh give a difference of 0, raised to 1.
      frame.accumulated_frames =
          drawn_refresh_ == 0
              ? 1
              : static_cast<std::uint32_t>(std::max<std::uint64_t>(1, refresh - drawn_refresh_));
      drawn_refresh_ = refresh;
      pointer_frame_due_ = true;
      held_ = true;
      return 0;
    }
    // Tested after the look at the desktop, so a time-out of 0 still looks once and a change found
    // at the deadline is delivered.
    if (now >= deadline) return dxgi::kErrorWaitTimeout;
    // Look again at the next refresh: the desktop changes only then.
    clock_.sleep_for(std::min(deadline, refresh_start(monitor_.mode, refresh + 1)) - now);
  }
}

// Only ends the hold: image() keeps showing the same pixels until an acquire replaces them.
std::uint32_t DesktopDuplication::release_frame() {
  if (!held_) return dxgi::kErrorInvalidCall;
  held_ = false;
  return 0;
}

}  // namespace vorn::sim
