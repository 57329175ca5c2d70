#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "controller/controller_status.h"
#include "controller/ui_requests.h"
#include "core/channel.h"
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

// What the controller thread runs with.
struct ControllerContext {
  core::Receiver<mapping::ControllerMessage> receiver;
  mapping::ControllerSender sender;
  std::unique_ptr<controller::ControllerUi> ui;
  std::shared_ptr<std::atomic<bool>> closing;
};

using ControllerBody = std::function<void(ControllerContext)>;

// The host's controller thread body until the controller loop is built: it answers the display
// refresh and ends on Shutdown (or when every sender is gone); other requests are not served.
void host_controller_main(ControllerContext context);

// What a handler keeps of the controller: it sends requests and registers start-up
// cancellations, and never joins the thread.
struct ControllerLink {
  mapping::ControllerSender sender;
  std::shared_ptr<controller::StartupCancellationRegistry> registry;
  std::shared_ptr<std::atomic<bool>> closing;
};

// The UI's handle of the controller thread.
class ControllerHandle {
 public:
  ControllerHandle(ControllerLink link, std::thread thread);
  ControllerHandle(ControllerHandle&& other) noexcept;
  ControllerHandle& operator=(ControllerHandle&&) = delete;
  // Shuts the controller down when shutdown() was not called.
  ~ControllerHandle();

  ControllerLink copy_for_handlers() const { return *link_; }

  // Sets the closing flag, cancels every pending start-up, sends Shutdown (a closed channel is
  // ignored), joins the thread and drops the sending end. Once only.
  void shutdown();

 private:
  std::optional<ControllerLink> link_;
  std::thread thread_;
};

// A new channel, an empty cancellation registry and a clear closing flag, and one thread running
// `body`. The error is "failed to spawn thread".
std::expected<ControllerHandle, std::string> spawn_controller_thread(
    std::unique_ptr<controller::ControllerUi> ui, const ControllerBody& body = host_controller_main);

}  // namespace vorn::ui
