#pragma once

// What the controller loop does that blocks or starts threads, behind one seam, so the loop's
// handlers run on a manual clock with fakes. controller_services.cpp holds the production ones.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "config/mapping_plan.h"
#include "controller/controller_status.h"
#include "controller/recovery.h"
#include "core/clock.h"
#include "mapping/controller_records.h"
#include "mapping/mapping_session.h"
#include "streaming_host/sunshine_worker.h"

namespace vorn::controller {

// The streaming-host worker as the loop drives it.
class StreamingHost {
 public:
  virtual ~StreamingHost() = default;
  // False when the worker has ended; the command is then dropped.
  virtual bool send(streaming_host::SunshineCommand command) = 0;
  // Ends the worker after what is queued and a final stop-all.
  virtual void shutdown() = 0;
};

// A running desktop monitor; releasing it stops the monitor.
class DesktopWatch {
 public:
  virtual ~DesktopWatch() = default;
  virtual const std::shared_ptr<mapping::DesktopRevision>& word() const = 0;
};

class ControllerServices {
 public:
  virtual ~ControllerServices() = default;

  virtual core::Clock& clock() = 0;
  virtual RecoveryEnvironment recovery() = 0;
  virtual const DisplayReader& displays() = 0;

  virtual std::expected<mapping::MappingSession, mapping::MappingError> start_session(
      std::vector<config::MappingGroupRequest> groups, mapping::MappingEventSink sink,
      const std::atomic<bool>& cancel) = 0;
  virtual std::expected<void, mapping::MappingError> stop_session(
      mapping::MappingSession& session) = 0;
  // Hands the run to the stop worker, which answers with StopFinished.
  virtual void spawn_stop_worker(mapping::ActiveRun run, mapping::ControllerSender controller) = 0;

  virtual std::unique_ptr<StreamingHost> spawn_streaming_host(
      mapping::ControllerSender controller) = 0;
  // The error is the monitor's failure text.
  virtual std::expected<std::unique_ptr<DesktopWatch>, std::string> start_desktop_monitor(
      mapping::ControllerSender controller) = 0;
};

// The system's sessions, threads, streaming-host worker and desktop monitor.
ControllerServices& system_controller_services();

}  // namespace vorn::controller
