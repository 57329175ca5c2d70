#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <vector>

#include "mapping/controller_records.h"

namespace vorn::controller {

// The live startup cancellations the UI has handed out, by weak reference. A holder that failed
// while editing the list leaves it poisoned, and the next one to take it ends the process with
// "startup cancellation registry poisoned".
class StartupCancellationRegistry {
 public:
  using Entries = std::vector<std::weak_ptr<mapping::StartupCancellation>>;

  // Runs `edit` on the list under the registry's mutex.
  template <class Edit>
  void edit(Edit&& edit) {
    std::lock_guard lock(mutex_);
    if (poisoned_) poisoned();
    try {
      edit(entries_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  [[noreturn]] static void poisoned();

  std::mutex mutex_;
  bool poisoned_ = false;
  Entries entries_;
};

// A new uncancelled record, registered after the dead entries are pruned; cancelled at once when
// `shutdown` is already set. The UI calls it before it sends Start or Restart.
std::shared_ptr<mapping::StartupCancellation> register_startup_cancellation(
    StartupCancellationRegistry& registry, const std::atomic<bool>& shutdown);

// Cancels every live record and prunes the dead ones. The active run's record is still
// registered, so this marks the run as stopping before the controller reads the Stop.
void cancel_pending_startups(StartupCancellationRegistry& registry);

// Sends RefreshDisplays; a closed channel drops it and the failure is returned.
std::expected<void, mapping::ControllerMessage> request_display_refresh(
    const mapping::ControllerSender& controller);

}  // namespace vorn::controller
