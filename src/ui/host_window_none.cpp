/*
 * Implements the host window for the build without one: lookups give null, writes do nothing and
 * creation succeeds with an empty state, so callers need no separate path.
 */
#include "ui/group_saving.h"
#include "ui/handlers/window_callbacks.h"
#include "ui/host_window.h"
#include "ui/status_application.h"

namespace vorn::ui {

// Callers already treat null as a closed window, which makes this answer enough to turn their
// window work off.
quick_access::QuickAccessWindow* WindowHandle::upgrade() const { return nullptr; }

bool hide_shown_window(const WindowHandle&) { return false; }

void refresh_lan_endpoint_text(const WindowHandle&) {}

// With no window, statuses and reload signals have nothing to change.
void apply_controller_status(const UiContext&, controller::ControllerStatus) {}

void reload_config_on_ui(const UiContext&) {}

void install_window_callbacks(const UiContext&, const ControllerLink&,
                              const std::filesystem::path&) {}

struct HostWindow::State {};

HostWindow::HostWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
HostWindow::HostWindow(HostWindow&&) noexcept = default;
HostWindow& HostWindow::operator=(HostWindow&&) noexcept = default;
HostWindow::~HostWindow() = default;

std::expected<HostWindow, std::string> HostWindow::create() {
  // Never takes the error path, so a start without a window is not reported as a failure.
  return HostWindow(std::make_unique<State>());
}

// A default-constructed jthread owns no thread, so its destructor has nothing to join.
std::jthread HostWindow::start_sampling_probe() { return {}; }

WindowHandle HostWindow::handle() const { return {}; }

void HostWindow::write_start(const StartWrites&) {}

void HostWindow::project_groups(const UiShared&) {}

void HostWindow::reload(const UiContext&) {}

void HostWindow::save_groups(const UiContext&) {}

}  // namespace vorn::ui
