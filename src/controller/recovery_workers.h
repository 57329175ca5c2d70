#pragma once

#include "mapping/controller_records.h"

namespace vorn::controller {

// Where the recovery starts its workers. Each worker reports back with one RecoveryReturned.
class RecoveryWorkers {
 public:
  virtual ~RecoveryWorkers() = default;
  // Rebuilds (or only releases) one group's renderer.
  virtual void spawn_recovery(mapping::RecoveryJob job) = 0;
  // Releases a result the controller does not take and returns it with `must_return` set.
  virtual void spawn_cleanup(mapping::ControllerSender controller,
                             mapping::RecoveryResult result) = 0;
};

// The session's workers, each on a detached thread. A thread that cannot be started ends the
// process with "failed to spawn thread".
RecoveryWorkers& detached_recovery_workers();

}  // namespace vorn::controller
