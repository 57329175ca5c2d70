/*
 * Runs the taskbar meter on a thread of its own, reaching the windows only through MeterShell.
 * run_meter creates the control window, whose timer and posted messages reach control_message and
 * lead to a layout pass, a redraw or the end of the loop; clicks on the meter reach meter_message
 * and are posted on to the host window. MeterState belongs to that thread and has no lock, while
 * the fields of the shared MeterLink are used under its mutex. However the loop ends,
 * taskbar_meter_thread finishes with destroy_meter.
 */
#include "win32_taskbar_meter/meter_thread.h"

#include <system_error>
#include <thread>
#include <vector>

#include "diagnostics/logger.h"
#include "platform/thread_name.h"
#include "win32_taskbar_meter/taskbar_meter.h"

namespace vorn::win32_taskbar_meter {
namespace {

using platform::SystemError;
using tray_host::MeterLink;

void warn(std::string_view stage, const std::string& message) {
  diagnostics::log_event(diagnostics::Level::Warn, "tray", stage, std::nullopt, message);
}

bool link_stopped(MeterLink& link) {
  const std::lock_guard lock(link.mutex);
  return link.stopped;
}

// After the stop only a clearing gets through, so a layout pass that was under way cannot put a
// rectangle back into a stopped link.
void publish(MeterLink& link, std::optional<ScreenRect> rect) {
  const std::lock_guard lock(link.mutex);
  if (!link.stopped || !rect) link.meter_rect = rect;
}

// The thread takes a window's DPI awareness while it lives.
class DpiContextScope {
 public:
  DpiContextScope(MeterShell& shell, NativeHandle window)
      : shell_(shell), previous_(shell.enter_dpi_context(window)) {}
  ~DpiContextScope() {
    if (previous_ != 0) shell_.leave_dpi_context(previous_);
  }
  DpiContextScope(const DpiContextScope&) = delete;
  DpiContextScope& operator=(const DpiContextScope&) = delete;

 private:
  MeterShell& shell_;
  std::uintptr_t previous_;
};

enum class Render : std::uint8_t { Drawn, Unchanged };

// Copies the word under the lock and draws outside it, so the drawing holds up no other thread.
// state.drawing is set only once the shell took the picture, so a failed update is tried again at
// the next call.
std::expected<Render, SystemError> render_meter(MeterState& state, MeterShell& shell,
                                                const MeterRect& rect) {
  std::uint64_t word = 0;
  {
    const std::lock_guard lock(state.link->mutex);
    word = state.link->meter_word;
  }
  const MeterDrawing drawing{rect.right - rect.left, rect.bottom - rect.top,
                             meter_face(word, state.light_theme)};
  if (state.drawing == drawing) return Render::Unchanged;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(drawing.width) *
                                    static_cast<std::size_t>(drawing.height));
  rasterise_meter(drawing.face, drawing.width, drawing.height, pixels);
  if (auto updated =
          shell.update_layered_window(state.meter, drawing.width, drawing.height, pixels);
      !updated)
    return std::unexpected(updated.error());
  state.drawing = drawing;
  return Render::Drawn;
}

void redraw_meter(MeterState& state, MeterShell& shell) {
  if (!state.placement || state.meter == 0 || !shell.is_window(state.meter)) return;
  const DpiContextScope dpi(shell, state.meter);
  if (auto drawn = render_meter(state, shell, *state.placement); !drawn)
    warn("taskbar-meter-render", drawn.error().to_display());
}

// The meter's rectangle in the taskbar's client coordinates, or none when it does not fit.
std::optional<MeterRect> taskbar_layout(MeterShell& shell, NativeHandle taskbar) {
  const auto client = shell.client_rect(taskbar);
  if (!client) return std::nullopt;
  const NativeHandle notify = shell.find_notify_area(taskbar);
  const auto notify_rect = notify != 0 ? shell.window_rect(notify) : std::nullopt;
  if (!notify_rect) return std::nullopt;
  const auto corner = shell.screen_to_client(taskbar, {notify_rect->left, notify_rect->top});
  if (!corner) return std::nullopt;
  return layout_meter(*client, corner->x, shell.dpi_for_window(taskbar));
}

std::expected<void, SystemError> place_meter(MeterState& state, MeterShell& shell,
                                             NativeHandle taskbar, const MeterRect& rect) {
  // Rebuilds the window when it is missing, gone or under another taskbar. Clearing placement and
  // drawing makes the new window get both its picture and its position below.
  if (state.meter == 0 || !shell.is_window(state.meter) ||
      shell.get_parent(state.meter) != taskbar) {
    if (state.meter != 0 && shell.is_window(state.meter)) shell.destroy_window(state.meter);
    state.meter = 0;
    state.placement.reset();
    state.drawing.reset();
    publish(*state.link, std::nullopt);
    auto meter = shell.create_meter_window(taskbar, rect);
    if (!meter) return std::unexpected(meter.error());
    state.meter = *meter;
    shell.set_user_data(state.meter, &state);
  }
  // The picture comes first, so that the window is not shown empty. An error leaves placement as
  // it was, and the next layout pass tries again.
  if (auto drawn = render_meter(state, shell, rect); !drawn) return std::unexpected(drawn.error());
  if (state.placement != rect) {
    if (auto moved = shell.show_window_at(state.meter, rect.left, rect.top); !moved)
      return std::unexpected(moved.error());
    state.placement = rect;
  }
  return {};
}

// One layout pass, run at the start, on the timer and on request. When the meter cannot be placed
// it clears the link's rectangle, so readers do not act on an outdated one.
void create_meter_window(MeterState& state, MeterShell& shell) {
  if (link_stopped(*state.link)) return;
  const auto theme = shell.system_uses_light_theme();
  if (const bool light = theme && *theme != 0; light != state.light_theme) {
    state.light_theme = light;
    redraw_meter(state, shell);
  }
  const NativeHandle taskbar = shell.find_taskbar();
  if (taskbar == 0) {
    publish(*state.link, std::nullopt);
    return;
  }
  // Entered before measuring, so that the rectangles, the window's creation and its move all use
  // the taskbar's DPI awareness.
  const DpiContextScope dpi(shell, taskbar);
  const std::optional<MeterRect> rect = taskbar_layout(shell, taskbar);
  if (!rect) {
    publish(*state.link, std::nullopt);
    return;
  }
  if (auto placed = place_meter(state, shell, taskbar, *rect); !placed) {
    warn("taskbar-meter-layout", placed.error().to_display());
    publish(*state.link, std::nullopt);
    return;
  }
  std::optional<ScreenRect> shown;
  if (shell.is_window_visible(state.meter)) shown = shell.window_rect(state.meter);
  publish(*state.link, shown);
}

// The link is cleared first, so a thread that reads it afterwards finds no handle to windows about
// to go. State is detached before each destroy; otherwise WM_NCDESTROY would come back with this
// state and change the handles in mid-use.
void destroy_meter(MeterState& state, MeterShell& shell) {
  {
    const std::lock_guard lock(state.link->mutex);
    state.link->host_window = 0;
    state.link->control_window = 0;
    state.link->meter_rect.reset();
    state.link->stopped = true;
  }
  if (state.control != 0) {
    shell.set_user_data(state.control, nullptr);
    shell.kill_timer(state.control, kLayoutTimer);
    shell.destroy_window(state.control);
  }
  if (state.meter != 0) {
    shell.set_user_data(state.meter, nullptr);
    shell.destroy_window(state.meter);
  }
}

// Posts while holding the lock, so host_window cannot be cleared between the test and the post.
// Posting queues the message and does not wait for the host.
void post_click(MeterState& state, MeterShell& shell, std::uint32_t message) {
  const std::lock_guard lock(state.link->mutex);
  if (state.link->host_window == 0) return;
  if (auto posted = shell.post_message(state.link->host_window, message); !posted)
    warn("taskbar-meter-post", posted.error().to_display());
}

// Creates the control window and runs the loop; the error is the failing call's.
std::expected<void, SystemError> run_meter(MeterState& state, MeterShell& shell) {
  auto control = shell.create_control_window();
  if (!control) return std::unexpected(control.error());
  state.control = *control;
  shell.set_user_data(state.control, &state);
  if (auto timer = shell.set_timer(state.control, kLayoutTimer, kLayoutMs); !timer)
    return std::unexpected(timer.error());
  {
    // Test and publication share one lock: a stop set earlier ends the run here, and one set later
    // finds control_window filled in, so kMeterStop can be posted to wake the loop.
    const std::lock_guard lock(state.link->mutex);
    if (state.link->stopped) return {};
    state.link->control_window = state.control;
  }
  create_meter_window(state, shell);
  while (!link_stopped(*state.link)) {
    auto got = shell.pump_message();
    if (!got) return std::unexpected(got.error());
    if (!*got) break;
  }
  return {};
}

}  // namespace

bool control_message(MeterState* state, MeterShell& shell, std::uint32_t message,
                     std::uintptr_t wparam) {
  if (state == nullptr) return false;
  switch (message) {
    case kWmTimer:
      if (wparam != kLayoutTimer) return false;
      create_meter_window(*state, shell);
      return true;
    case tray_host::kMeterRelayout: create_meter_window(*state, shell); return true;
    case tray_host::kMeterRedraw: redraw_meter(*state, shell); return true;
    case tray_host::kMeterStop: shell.post_quit_message(); return true;
    // Reached with a state only when something other than destroy_meter destroys the window, since
    // that detaches first. Zeroing control keeps destroy_meter from destroying it again, and the
    // quit ends a loop that has lost its timer.
    case kWmNcDestroy: {
      {
        const std::lock_guard lock(state->link->mutex);
        state->link->control_window = 0;
      }
      shell.set_user_data(state->control, nullptr);
      state->control = 0;
      shell.post_quit_message();
      return false;
    }
    default: return false;
  }
}

bool meter_message(MeterState* state, MeterShell& shell, std::uint32_t message) {
  switch (message) {
    case kWmLButtonUp:
      if (state != nullptr) post_click(*state, shell, tray_host::kTrayMeterToggle);
      return true;
    case kWmRButtonUp:
      if (state != nullptr) post_click(*state, shell, tray_host::kTrayMeterMenu);
      return true;
    // The meter is a child of the taskbar and is destroyed with it. With meter at 0, the next
    // layout pass that finds room creates another.
    case kWmNcDestroy:
      if (state != nullptr) {
        shell.set_user_data(state->meter, nullptr);
        state->meter = 0;
        state->placement.reset();
        state->drawing.reset();
        const std::lock_guard lock(state->link->mutex);
        state->link->meter_rect.reset();
      }
      return false;
    default: return false;
  }
}

// The windows hold a raw pointer to the local state, so destroy_meter has to run before it leaves
// scope, also after a failed run_meter.
void taskbar_meter_thread(MeterShell& shell, std::shared_ptr<MeterLink> link) {
  platform::set_current_thread_name("vorn-taskbar-meter");
  MeterState state;
  state.link = std::move(link);
  if (!link_stopped(*state.link)) {
    if (auto ran = run_meter(state, shell); !ran)
      warn("taskbar-meter-thread-failed", ran.error().to_display());
  }
  destroy_meter(state, shell);
}

std::expected<void, std::string> start_taskbar_meter(std::shared_ptr<MeterLink> link) {
  try {
    // Success means only that the thread started; its later failures are logged. Once detached it
    // is stopped through the link. std::ref is needed because std::thread copies its arguments.
    std::thread(taskbar_meter_thread, std::ref(system_meter_shell()), std::move(link)).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

}  // namespace vorn::win32_taskbar_meter
