#pragma once

// How the UI layer starts the controller thread, talks to it and shuts it down.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "controller/controller_loop.h"
#include "controller/controller_status.h"
#include "controller/ui_requests.h"
#include "mapping/controller_records.h"

namespace vorn::controller {

using ControllerBody = std::function<void(ControllerContext)>;

// What a UI handler keeps of the controller: it sends requests and registers start-up
// cancellations, and never joins the thread.
struct ControllerLink {
  mapping::ControllerSender sender;
  std::shared_ptr<StartupCancellationRegistry> registry;
  std::shared_ptr<std::atomic<bool>> shutdown_flag;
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

  // Sets the shutdown flag, cancels every pending start-up, sends Shutdown (a closed channel is
  // ignored), joins the thread and drops the sending end. Once only.
  void shutdown();

 private:
  std::optional<ControllerLink> link_;
  std::thread thread_;
};

// A new channel, an empty cancellation registry and a clear shutdown flag, and one unnamed
// thread running `body`. The error is "failed to spawn thread".
std::expected<ControllerHandle, std::string> spawn_controller_thread(
    std::unique_ptr<ControllerUi> ui, const ControllerBody& body = controller_thread_main);

// The UI's requests, each with what it does first: Start and Restart register a start-up
// cancellation, Stop cancels the pending start-ups. A closed channel drops the request.
void request_start(const ControllerLink& link, std::vector<config::MappingGroupRequest> groups);
void request_restart(const ControllerLink& link);
void request_stop(const ControllerLink& link);

}  // namespace vorn::controller
