/*
 * Owns the quick-access window and carries out the UI host's start and exit work on it. create
 * builds the window and adjusts its native attributes before it is moved into State; handle then
 * gives out weak references that stop resolving once the window is gone. The group functions take
 * the shared locks themselves and hold the drafts' lock while the window is read or projected.
 */
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <system_error>

#include "gpu_sampling/gpu_probe.h"
#include "quick_access/quick_access_window.h"
#include "ui/group_saving.h"
#include "ui/handlers/page_handlers.h"
#include "ui/host_window.h"
#include "ui/projection/group_projection.h"

#ifdef _WIN32
#include <windows.h>

#include <dwmapi.h>
#endif

namespace vorn::ui {
namespace {

// The root window sets its frame and stacking; the UI host adds what only it decides.
void adjust_window_attributes(QQuickWindow& window) {
  // The flag and the format are set before winId() is called below, because that call creates the
  // native window if there is none yet, and a surface format counts only at creation.
  window.setFlag(Qt::Tool, true);
  QSurfaceFormat format = window.format();
  // No alpha bits are requested, which makes the surface opaque.
  format.setAlphaBufferSize(0);
  window.setFormat(format);
#ifdef _WIN32
  // Unsupported before Windows 11 and under Wine; square corners are fine then.
  const DWM_WINDOW_CORNER_PREFERENCE round = DWMWCP_ROUND;
  (void)DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()),
                              DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof round);
#endif
}

}  // namespace

struct WindowHandle::Weak {
  quick_access::QuickAccessWindowHandle handle;
};

quick_access::QuickAccessWindow* WindowHandle::upgrade() const {
  // A default-constructed handle has no weak part and resolves to null, just like one whose window
  // has gone.
  return weak_ ? weak_->handle.upgrade() : nullptr;
}

bool hide_shown_window(const WindowHandle& window) {
  quick_access::QuickAccessWindow* shown = window.upgrade();
  // The visibility is checked before hiding, so the result tells a caller whether this call hid
  // anything.
  if (shown == nullptr || !shown->window().isVisible()) return false;
  shown->window().hide();
  return true;
}

struct HostWindow::State {
  quick_access::QuickAccessWindow window;
};

HostWindow::HostWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
HostWindow::HostWindow(HostWindow&&) noexcept = default;
HostWindow& HostWindow::operator=(HostWindow&&) noexcept = default;
HostWindow::~HostWindow() = default;

std::expected<HostWindow, std::string> HostWindow::create() {
  auto window = quick_access::QuickAccessWindow::new_window();
  if (!window) return std::unexpected(window.error().to_display());
  adjust_window_attributes(window->window());
  return HostWindow(std::make_unique<State>(State{std::move(*window)}));
}

std::jthread HostWindow::start_sampling_probe() {
  try {
    // The probe's result is discarded here; the call is made early so that the later reader finds
    // the work begun or done.
    return std::jthread([] { (void)gpu_sampling::probe_high_performance_sampling(); });
  } catch (const std::system_error&) {
    // Failing to start the thread is no error for the start: the empty jthread joins nothing.
    return {};
  }
}

WindowHandle HostWindow::handle() const {
  return WindowHandle(
      std::make_shared<const WindowHandle::Weak>(WindowHandle::Weak{state_->window.handle()}));
}

void HostWindow::write_start(const StartWrites& writes) {
  quick_access::QuickAccessWindow& window = state_->window;
  window.set_map_on_login(writes.map_on_login);
  window.set_max_groups(16);
  // Written in both cases, while the texts below are set only when the active profile failed to
  // load. They are fixed placeholders, not measured values.
  window.set_config_load_failed(writes.active_profile_error.has_value());
  if (writes.active_profile_error) {
    window.set_geometry_ready(false);
    window.set_planned_resolution_text("3840 \u00d7 2160");
    window.set_planned_mode_text("Driver \u00b7 240 Hz");
    window.set_geometry_title("Enter display measurements");
    window.set_geometry_hint("Enter pixels, diagonal inches, and aspect ratio");
    window.set_geometry_error_text(*writes.active_profile_error);
  }
  if (writes.display_overrides_warning) {
    window.set_displays_error(*writes.display_overrides_warning);
    window.set_displays_load_failed(true);
  }
}

void HostWindow::project_groups(const UiShared& shared) {
  // The drafts stay locked until the projection is done, so the cards cannot show a half-changed
  // list. The active index is copied under its own lock, taken after the drafts' lock as in
  // save_groups.
  const auto drafts = lock_group_drafts(shared);
  const std::size_t active = *lock_active_group(shared);
  project_group_window(state_->window, *drafts, active);
}

void HostWindow::reload(const UiContext& context) {
  (void)reload_configuration(state_->window, context);
}

void HostWindow::save_groups(const UiContext& context) {
  // The locks are taken in the order display metadata, drafts, active group; other code that holds
  // several of them must keep to this order to avoid a deadlock.
  const auto displays = lock_display_metadata(context.shared);
  const auto drafts = lock_group_drafts(context.shared);
  const std::size_t active = *lock_active_group(context.shared);
  // Has to come before the save, or edits still sitting in the editor would be missing from what
  // is stored.
  read_group_editor(state_->window, *displays, *drafts, active);
  (void)report_save_result(state_->window, context, *drafts, active);
}

void HostWindow::install_callbacks(const UiContext& context, const ControllerLink& controller,
                                   const std::filesystem::path& overrides_path) {
  quick_access::QuickAccessWindow& window = state_->window;
  install_map_on_login_callback(window, context);
  install_displays_callbacks(window, context, controller, overrides_path);
  install_diagnostics_callbacks(window, context);
  install_profile_callbacks(window, context, controller);
  install_disable_launch_intro_callback(window, context);
  install_project_home_callback(window, context);
  install_profile_directory_callback(window, context);
}

}  // namespace vorn::ui
