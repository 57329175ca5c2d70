#include "ui/controller_link.h"

#include "tray_host/ui_event_loop.h"

namespace vorn::ui {

StatusPoster::StatusPoster(const UiShared& shared, WindowHandle window)
    : handles_{shared, std::move(window)} {}

void StatusPoster::post(controller::ControllerStatus status) {
  // The closure holds a weak window handle only, so a status still queued when the window goes
  // neither keeps it alive nor reaches it. Applying the status belongs to the status
  // application; until it is built the closure only lets its copies go.
  tray_host::post_to_ui([handles = handles_, status = std::move(status)] {});
}

}  // namespace vorn::ui
