#pragma once

#include <memory>

#include "controller/controller_status.h"
#include "controller/controller_thread.h"
#include "controller/ui_requests.h"
#include "mapping/controller_records.h"
#include "ui/ui_context.h"

namespace vorn::ui {

// The UI handles the controller posts its statuses through: each post copies every handle into
// one closure for the UI event loop, which applies the status there. Without a running loop the
// post is dropped and the controller is not told.
class StatusPoster final : public controller::ControllerUi {
 public:
  explicit StatusPoster(UiContext context);

  void post(controller::ControllerStatus status) override;

 private:
  UiContext context_;
};

// The controller thread and its link live in the controller module; the host names them here.
using controller::ControllerBody;
using controller::ControllerContext;
using controller::ControllerHandle;
using controller::ControllerLink;
using controller::spawn_controller_thread;

}  // namespace vorn::ui
