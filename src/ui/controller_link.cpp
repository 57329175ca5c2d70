#include "ui/controller_link.h"

#include <chrono>
#include <system_error>
#include <utility>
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

ControllerHandle::ControllerHandle(ControllerLink link, std::thread thread)
    : link_(std::move(link)), thread_(std::move(thread)) {}

ControllerHandle::ControllerHandle(ControllerHandle&& other) noexcept
    : link_(std::exchange(other.link_, std::nullopt)), thread_(std::move(other.thread_)) {}

ControllerHandle::~ControllerHandle() { shutdown(); }

void ControllerHandle::shutdown() {
  if (!link_) return;
  link_->closing->store(true);
  controller::cancel_pending_startups(*link_->registry);
  (void)link_->sender.send(ControllerMessage{
      ControllerMessage::Request{ControllerRequest{ControllerRequest::Shutdown{}}}});
  if (thread_.joinable()) thread_.join();
  link_.reset();
}

std::expected<ControllerHandle, std::string> spawn_controller_thread(
    std::unique_ptr<controller::ControllerUi> ui, const ControllerBody& body) {
  auto [sender, receiver] = core::make_channel<ControllerMessage>();
  ControllerLink link{
      .sender = sender,
      .registry = std::make_shared<controller::StartupCancellationRegistry>(),
      .closing = std::make_shared<std::atomic<bool>>(false),
  };
  try {
    std::thread thread([body, context = ControllerContext{std::move(receiver), std::move(sender),
                                                          std::move(ui), link.closing}]() mutable {
      // What a failed controller leaves is discarded: the UI joins it and ends as usual.
      try {
        body(std::move(context));
      } catch (...) {
      }
    });
    return ControllerHandle(std::move(link), std::move(thread));
  } catch (const std::system_error&) {
    return std::unexpected(std::string("failed to spawn thread"));
  }
}

}  // namespace vorn::ui
