#include "ui/host_window.h"

namespace vorn::ui {

quick_access::QuickAccessWindow* WindowHandle::upgrade() const { return nullptr; }

void toggle_or_show_window(const WindowHandle&, bool) {}

struct HostWindow::State {};

HostWindow::HostWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
HostWindow::HostWindow(HostWindow&&) noexcept = default;
HostWindow& HostWindow::operator=(HostWindow&&) noexcept = default;
HostWindow::~HostWindow() = default;

std::expected<HostWindow, std::string> HostWindow::create() {
  return HostWindow(std::make_unique<State>());
}

std::jthread HostWindow::start_sampling_probe() { return {}; }

WindowHandle HostWindow::handle() const { return {}; }

void HostWindow::write_start(const StartWrites&) {}

void HostWindow::project_groups(const UiShared&) {}

void HostWindow::read_editor(const UiShared&) {}

void HostWindow::show() {}

}  // namespace vorn::ui
