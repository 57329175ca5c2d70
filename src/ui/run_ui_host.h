#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/named_mutex.h"
#include "ui/controller_link.h"
#include "ui/ui_shared.h"
#include "ui/window_handle.h"

namespace vorn::ui {

// What run_ui runs with besides its arguments; tests replace the controller and watch the start.
struct RunUiOptions {
  ControllerBody controller = controller::controller_thread_main;
  // Posted just before the loop runs, so it is the first task of the running loop.
  std::function<void(const UiShared&, WindowHandle)> on_loop_running;
};

// tray_host::run_ui with its options.
std::expected<void, std::string> run_ui_with(platform::NamedMutexGuard tray_host_guard,
                                             bool open_at_start, RunUiOptions options);

}  // namespace vorn::ui
