/*
 * Starts each recovery or cleanup job on a detached thread of its own and moves the job's data
 * into it. Nothing joins these threads; their results come back as controller messages.
 */
#include "controller/recovery_workers.h"

#include <system_error>
#include <thread>

#include "controller/internal/fatal.h"
#include "mapping/session_workers.h"

namespace vorn::controller {
namespace {

template <class Body>
void spawn_detached(Body body) {
  try {
    // The body is moved into the thread, so it must own what it uses and outlive the caller's
    // frame.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    internal::fatal_internal_error("failed to spawn thread");
  }
}

class DetachedRecoveryWorkers final : public RecoveryWorkers {
 public:
  void spawn_recovery(mapping::RecoveryJob job) override {
    spawn_detached(
        [job = std::move(job)]() mutable { mapping::recover_group_worker(std::move(job)); });
  }
  void spawn_cleanup(mapping::ControllerSender controller,
                     mapping::RecoveryResult result) override {
    spawn_detached([controller = std::move(controller), result = std::move(result)]() mutable {
      mapping::recovery_cleanup_worker(std::move(controller), std::move(result));
    });
  }
};

}  // namespace

// One shared instance suffices because the class holds no state.
RecoveryWorkers& detached_recovery_workers() {
  static DetachedRecoveryWorkers workers;
  return workers;
}

}  // namespace vorn::controller
