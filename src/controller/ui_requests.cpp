/*
 * Hands out startup cancellation records and can cancel all that are still alive, and passes
 * refresh requests to the controller. The registry holds weak references, so a record lives only
 * as long as someone else holds it; registering and cancelling both drop expired entries under the
 * registry's mutex.
 */
#include "controller/ui_requests.h"

#include "controller/internal/fatal.h"

namespace vorn::controller {

using mapping::ControllerMessage;
using mapping::ControllerRequest;
using mapping::StartupCancellation;

namespace {

void prune(StartupCancellationRegistry::Entries& entries) {
  std::erase_if(entries, [](const auto& entry) { return entry.expired(); });
}

}  // namespace

void StartupCancellationRegistry::poisoned() {
  internal::fatal_internal_error("startup cancellation registry poisoned");
}

std::shared_ptr<StartupCancellation> register_startup_cancellation(
    StartupCancellationRegistry& registry, const std::atomic<bool>& shutdown) {
  auto record = std::make_shared<StartupCancellation>();
  registry.edit([&record](StartupCancellationRegistry::Entries& entries) {
    prune(entries);
    entries.push_back(record);
  });
  // Read after registering: if the flag is set later and the pending startups are then cancelled,
  // the record is already in the list.
  if (shutdown.load()) record->cancelled = true;
  return record;
}

void cancel_pending_startups(StartupCancellationRegistry& registry) {
  registry.edit([](StartupCancellationRegistry::Entries& entries) {
    prune(entries);
    for (const auto& entry : entries) {
      // lock can still fail after pruning, as the last owner may let go in between.
      if (auto record = entry.lock()) record->cancelled = true;
    }
  });
}

std::expected<void, ControllerMessage> request_display_refresh(
    const mapping::ControllerSender& controller) {
  return controller.send(ControllerMessage{
      ControllerMessage::Request{ControllerRequest{ControllerRequest::RefreshDisplays{}}}});
}

}  // namespace vorn::controller
