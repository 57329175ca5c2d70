#pragma once

// The controller thread: one long-lived loop that owns the mapping run of the UI program and
// handles its channel's messages one at a time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "config/mapping_plan.h"
#include "controller/controller_services.h"
#include "controller/controller_status.h"
#include "core/channel.h"
#include "core/clock.h"
#include "mapping/controller_records.h"

namespace vorn::controller {

// What the controller thread is given and owns.
struct ControllerContext {
  mapping::ControllerSender sender;
  core::Receiver<mapping::ControllerMessage> receiver;
  std::unique_ptr<ControllerUi> ui;
  std::shared_ptr<std::atomic<bool>> shutdown_flag;
};

// The loop's state and its steps; controller_loop runs them in order, tests one by one.
class ControllerLoop {
 public:
  ControllerLoop(mapping::ControllerSender sender, ControllerUi& ui,
                 const std::atomic<bool>& shutdown_flag, ControllerServices& services);
  ControllerLoop(const ControllerLoop&) = delete;
  ControllerLoop& operator=(const ControllerLoop&) = delete;
  ~ControllerLoop();

  // Spawns the streaming-host worker, sends it StopAll and starts the desktop monitor.
  void start_up();
  // How long the next receive may wait: absent means until a message arrives.
  std::optional<core::TimePoint> wait_deadline();
  // After every receive, whatever it gave.
  void apply_desktop();
  void dispatch(mapping::ControllerMessage message);
  // The end of every pass; false when the loop ends.
  bool housekeeping();
  // Worker shutdown, desktop monitor stop, then whatever is left.
  void exit();

  bool running() const { return run_.has_value(); }
  bool stop_pending() const { return stop_pending_; }
  std::uint64_t generation() const { return generation_; }
  const mapping::ActiveRun* run() const { return run_ ? &*run_ : nullptr; }

 private:
  using Groups = std::vector<config::MappingGroupRequest>;

  void handle(mapping::ControllerRequest& request);
  void start(mapping::ControllerRequest::Start start);
  void started(mapping::ControllerRequest::Start start, mapping::MappingSession session,
               mapping::MappingEventSink sink, std::map<std::uint32_t, std::uint16_t> ports,
               diagnostics::MappingSessionId session_id, bool use_wgc);
  void start_failed(const mapping::ControllerRequest::Start& start, Groups groups,
                    const mapping::MappingError& error, diagnostics::MappingSessionId session_id);
  void restart(std::shared_ptr<mapping::StartupCancellation> cancellation);
  void request_stop();
  void mapping_event(mapping::ControllerMessage::Mapping message);
  void group_notice(const mapping::MappingEvent::GroupNotice& notice);
  void desktop_failed();
  void stop_finished(mapping::ControllerMessage::StopFinished finished);
  // A kind 1 start on the controller's own channel.
  void send_restart(Groups groups, std::shared_ptr<mapping::StartupCancellation> cancellation);
  void keep_for_retry(Groups groups);

  mapping::ControllerSender sender_;
  ControllerUi& ui_;
  const std::atomic<bool>& shutdown_flag_;
  ControllerServices& services_;

  std::unique_ptr<StreamingHost> streaming_;
  std::unique_ptr<DesktopWatch> desktop_monitor_;
  std::shared_ptr<mapping::DesktopRevision> revision_;
  mapping::DesktopState last_desktop_;
  std::optional<std::string> desktop_failure_;
  std::optional<Groups> retry_groups_;
  std::optional<Groups> stopping_groups_;
  std::optional<std::pair<Groups, std::shared_ptr<mapping::StartupCancellation>>> pending_restart_;
  bool stop_requested_ = false;
  bool stop_pending_ = false;
  bool shutdown_requested_ = false;
  std::uint64_t generation_ = 0;
  std::optional<mapping::ActiveRun> run_;
};

// Runs the loop until it is shut down or every sender is gone.
void controller_loop(ControllerContext context,
                     ControllerServices& services = system_controller_services());

// The controller thread's body.
void controller_thread_main(ControllerContext context);

}  // namespace vorn::controller
