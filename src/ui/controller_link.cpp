#include "ui/controller_link.h"

#include "tray_host/ui_event_loop.h"
#include "ui/status_application.h"

namespace vorn::ui {

StatusPoster::StatusPoster(UiContext context) : context_(std::move(context)) {}

void StatusPoster::post(controller::ControllerStatus status) {
  // The closure holds a weak window handle only, so a status still queued when the window goes
  // neither keeps it alive nor reaches it.
  tray_host::post_to_ui([context = context_, status = std::move(status)]() mutable {
    apply_controller_status(context, std::move(status));
  });
}

}  // namespace vorn::ui
