#include "ui/controller_link.h"

#include <chrono>
#include <variant>

#include "core/clock.h"
#include "tray_host/ui_event_loop.h"

namespace vorn::ui {

using mapping::ControllerMessage;
using mapping::ControllerRequest;

StatusPoster::StatusPoster(const UiShared& shared, WindowHandle window)
    : handles_{shared, std::move(window)} {}

void StatusPoster::post(controller::ControllerStatus status) {
  // The closure holds a weak window handle only, so a status still queued when the window goes
  // neither keeps it alive nor reaches it. Applying the status belongs to the status
  // application; until it is built the closure only lets its copies go.
  tray_host::post_to_ui([handles = handles_, status = std::move(status)] {});
}

void host_controller_main(ControllerContext context) {
  // The receive wakes on every message; the deadline only bounds one wait.
  constexpr auto kWait = std::chrono::hours(1);
  core::Clock& clock = core::steady_clock();
  for (;;) {
    auto message = context.receiver.receive_until(clock, clock.now() + kWait);
    if (!message) {
      if (message.error() == core::ReceiveError::Disconnected) return;
      continue;
    }
    const auto* request = std::get_if<ControllerMessage::Request>(&message->value);
    if (request == nullptr) continue;
    if (std::holds_alternative<ControllerRequest::Shutdown>(request->request.value)) return;
    if (std::holds_alternative<ControllerRequest::RefreshDisplays>(request->request.value))
      controller::refresh_display_discovery(*context.ui, false);
  }
}

}  // namespace vorn::ui
