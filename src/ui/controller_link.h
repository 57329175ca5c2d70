#pragma once

#include <memory>

#include "controller/controller_status.h"
#include "controller/controller_thread.h"
#include "controller/ui_requests.h"
#include "mapping/controller_records.h"
#include "ui/ui_shared.h"
#include "ui/window_handle.h"

namespace vorn::ui {

// The UI handles the controller posts its statuses through: each post copies every handle into
// one closure for the UI event loop. Without a running loop the post is dropped and the
// controller is not told.
class StatusPoster final : public controller::ControllerUi {
 public:
  // Every shared cell and the window's weak handle.
  struct Handles {
    UiShared shared;
    WindowHandle window;
  };

  StatusPoster(const UiShared& shared, WindowHandle window);

  void post(controller::ControllerStatus status) override;

 private:
  Handles handles_;
};

// The controller thread and its link live in the controller module; the host names them here.
using controller::ControllerBody;
using controller::ControllerContext;
using controller::ControllerHandle;
using controller::ControllerLink;
using controller::spawn_controller_thread;

}  // namespace vorn::ui
