#pragma once

#include <utility>
#include <vector>

#include "controller/recovery_workers.h"

namespace vorn::controller::testing_support {

// Keeps the jobs and rejected results instead of starting threads; the test plays the worker.
class FakeRecoveryWorkers final : public RecoveryWorkers {
 public:
  void spawn_recovery(mapping::RecoveryJob job) override {
    ++spawned;
    jobs.push_back(std::move(job));
  }
  void spawn_cleanup(mapping::ControllerSender, mapping::RecoveryResult result) override {
    cleanups.push_back(std::move(result));
  }

  mapping::RecoveryJob take_job() {
    mapping::RecoveryJob job = std::move(jobs.front());
    jobs.erase(jobs.begin());
    return job;
  }

  std::vector<mapping::RecoveryJob> jobs;
  std::vector<mapping::RecoveryResult> cleanups;
  int spawned = 0;
};

}  // namespace vorn::controller::testing_support
