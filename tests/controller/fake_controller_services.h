/*
 * Stands in for the services a controller runs on, so that a test can script their answers and
 * read back what was asked of them. Sessions run on a fake machine, while the stop worker,
 * streaming host and desktop monitor only record calls or share state with the test. Errors and
 * hooks are public fields to be set before the call they affect. The streaming log, the desktop
 * word and the running flag are shared pointers, so the test can still read them after the
 * controller has dropped its host or watch.
 */
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "controller/controller_services.h"
#include "controller/fake_recovery_workers.h"
#include "mapping/fake_session_machine.h"

namespace vorn::controller::testing_support {

// The streaming-host worker as a list of the commands it was sent.
struct StreamingHostLog {
  std::vector<streaming_host::SunshineCommand> commands;
  int shutdowns = 0;

  // Counts only the StopAll commands among all those sent; each comparison adds 0 or 1.
  int stop_alls() const {
    int count = 0;
    for (const auto& command : commands)
      count += std::holds_alternative<streaming_host::SunshineCommand::StopAll>(command.value);
    return count;
  }
};

// Sessions on the fake machine; the stop worker keeps the runs it is given and the test answers
// with StopFinished; the desktop monitor is a word the test writes.
class FakeControllerServices final : public ControllerServices {
 public:
  core::Clock& clock() override { return machine.clock; }
  RecoveryEnvironment recovery() override { return {&machine.clock, &workers}; }
  const DisplayReader& displays() override { return reader; }

  std::expected<mapping::MappingSession, mapping::MappingError> start_session(
      std::vector<config::MappingGroupRequest> groups, mapping::MappingEventSink sink,
      const std::atomic<bool>& cancel) override {
    // Copied before anything can fail, so a start that is refused is recorded too; the original is
    // moved on below.
    started.push_back(groups);
    // Runs before start_error is read, so the hook can still decide how this same start ends.
    if (during_start) during_start();
    if (start_error) return std::unexpected(*start_error);
    return machine.start(std::move(groups), std::move(sink), cancel);
  }
  std::expected<void, mapping::MappingError> stop_session(
      mapping::MappingSession& session) override {
    return mapping::stop_mapping_session(session, false);
  }
  // Stops the session at once, so that the next start finds the machine free.
  void spawn_stop_worker(mapping::ActiveRun run, mapping::ControllerSender) override {
    (void)mapping::stop_mapping_session(run.session, false);
    // The run is kept after its session has stopped, so the test can take it and answer for the
    // worker.
    stopping.push_back(std::move(run));
  }
  std::unique_ptr<StreamingHost> spawn_streaming_host(mapping::ControllerSender) override {
    return std::make_unique<Host>(streaming);
  }
  std::expected<std::unique_ptr<DesktopWatch>, std::string> start_desktop_monitor(
      mapping::ControllerSender) override {
    // Checked before a watch is made, so a refused start leaves monitor_running as it was.
    if (monitor_error) return std::unexpected(*monitor_error);
    return std::make_unique<Watch>(desktop, monitor_running);
  }

  // Declared before stopping and therefore destroyed after it, so the kept runs are released while
  // the machine still exists.
  mapping::testing_support::FakeSessionMachine machine;
  FakeRecoveryWorkers workers;
  DisplayReader reader = [] { return display::DisplayList{}; };
  std::optional<mapping::MappingError> start_error;
  std::function<void()> during_start;
  std::optional<std::string> monitor_error;
  // Capture allowed at revision 1.
  std::shared_ptr<mapping::DesktopRevision> desktop =
      std::make_shared<mapping::DesktopRevision>(1 * 2 + 1);
  std::shared_ptr<bool> monitor_running = std::make_shared<bool>(false);
  std::shared_ptr<StreamingHostLog> streaming = std::make_shared<StreamingHostLog>();
  std::vector<std::vector<config::MappingGroupRequest>> started;
  std::vector<mapping::ActiveRun> stopping;  // stopped; released before the machine

 private:
  class Host final : public StreamingHost {
   public:
    explicit Host(std::shared_ptr<StreamingHostLog> log) : log_(std::move(log)) {}
    // Accepts each command and reports success; a host that refuses commands cannot be played with
    // this class.
    bool send(streaming_host::SunshineCommand command) override {
      log_->commands.push_back(std::move(command));
      return true;
    }
    void shutdown() override { ++log_->shutdowns; }

   private:
    std::shared_ptr<StreamingHostLog> log_;
  };
  // Holds the running flag true for as long as it lives, which lets a test see when the controller
  // drops the monitor. It is a flag and not a count, so it describes one watch at a time.
  class Watch final : public DesktopWatch {
   public:
    Watch(std::shared_ptr<mapping::DesktopRevision> word, std::shared_ptr<bool> running)
        : word_(std::move(word)), running_(std::move(running)) {
      *running_ = true;
    }
    ~Watch() override { *running_ = false; }
    const std::shared_ptr<mapping::DesktopRevision>& word() const override { return word_; }

   private:
    std::shared_ptr<mapping::DesktopRevision> word_;
    std::shared_ptr<bool> running_;
  };
};

}  // namespace vorn::controller::testing_support
