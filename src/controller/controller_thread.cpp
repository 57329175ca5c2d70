/*
 * Starts the controller thread and turns UI calls into messages on its channel. The link's
 * registry and shutdown flag are shared state beside that channel, so a stop or shutdown can act
 * on pending startups without waiting for its message to be read.
 */
#include "controller/controller_thread.h"

#include <system_error>
#include <utility>

namespace vorn::controller {

using mapping::ControllerMessage;
using mapping::ControllerRequest;

ControllerHandle::ControllerHandle(ControllerLink link, std::thread thread)
    : link_(std::move(link)), thread_(std::move(thread)) {}

// Moving an optional leaves it engaged, so the exchange empties the source; otherwise its
// destructor would run shutdown() on moved-from pointers.
ControllerHandle::ControllerHandle(ControllerHandle&& other) noexcept
    : link_(std::exchange(other.link_, std::nullopt)), thread_(std::move(other.thread_)) {}

ControllerHandle::~ControllerHandle() { shutdown(); }

// Blocks until the body returns; a second call finds no link and does nothing. The message wakes a
// loop that is waiting without a deadline, so it must be sent before the join.
void ControllerHandle::shutdown() {
  if (!link_) return;
  link_->shutdown_flag->store(true);
  cancel_pending_startups(*link_->registry);
  (void)link_->sender.send(ControllerMessage{
      ControllerMessage::Request{ControllerRequest{ControllerRequest::Shutdown{}}}});
  if (thread_.joinable()) thread_.join();
  link_.reset();
}

std::expected<ControllerHandle, std::string> spawn_controller_thread(
    std::unique_ptr<ControllerUi> ui, const ControllerBody& body) {
  auto [sender, receiver] = core::make_channel<ControllerMessage>();
  ControllerLink link{
      .sender = sender,
      .registry = std::make_shared<StartupCancellationRegistry>(),
      .shutdown_flag = std::make_shared<std::atomic<bool>>(false),
  };
  try {
    std::thread thread(
        [body, context = ControllerContext{std::move(sender), std::move(receiver), std::move(ui),
                                           link.shutdown_flag}]() mutable {
          // What a failed controller leaves is discarded: the UI joins it and ends as usual.
          try {
            // An exception that left the thread function would terminate the process.
            body(std::move(context));
          } catch (...) {
          }
        });
    return ControllerHandle(std::move(link), std::move(thread));
  } catch (const std::system_error&) {
    return std::unexpected(std::string("failed to spawn thread"));
  }
}

void request_start(const ControllerLink& link, std::vector<config::MappingGroupRequest> groups) {
  // Registered before sending, so a stop requested right after this call already finds the
  // startup.
  auto cancellation = register_startup_cancellation(*link.registry, *link.shutdown_flag);
  (void)link.sender.send(ControllerMessage{ControllerMessage::Request{ControllerRequest{
      ControllerRequest::Start{std::move(groups), std::move(cancellation), 0, 0}}}});
}

void request_restart(const ControllerLink& link) {
  auto cancellation = register_startup_cancellation(*link.registry, *link.shutdown_flag);
  (void)link.sender.send(ControllerMessage{ControllerMessage::Request{
      ControllerRequest{ControllerRequest::Restart{std::move(cancellation)}}}});
}

void request_stop(const ControllerLink& link) {
  // The Stop message queues behind earlier ones, so the startups are cancelled first.
  cancel_pending_startups(*link.registry);
  (void)link.sender.send(
      ControllerMessage{ControllerMessage::Request{ControllerRequest{ControllerRequest::Stop{}}}});
}

}  // namespace vorn::controller
