/*
 * Backs the controller loop's service interface with the real clock, display reader, mapping
 * sessions and threads. Most calls pass straight through; the adapters mainly narrow ownership and
 * errors to what the loop needs. Failures take two routes: a stop worker or streaming host that
 * cannot be spawned ends in fatal_internal_error, while a desktop monitor that cannot start comes
 * back as text for the caller to handle.
 */
#include "controller/controller_services.h"

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "controller/desktop/desktop_monitor.h"
#include "controller/internal/fatal.h"
#include "mapping/session_workers.h"

namespace vorn::controller {
namespace {

class SystemStreamingHost final : public StreamingHost {
 public:
  explicit SystemStreamingHost(streaming_host::SunshineWorker worker)
      : worker_(std::move(worker)) {}

  bool send(streaming_host::SunshineCommand command) override {
    return worker_.send(std::move(command)).has_value();
  }
  void shutdown() override { worker_.shutdown(); }

 private:
  streaming_host::SunshineWorker worker_;
};

class SystemDesktopWatch final : public DesktopWatch {
 public:
  explicit SystemDesktopWatch(desktop::DesktopMonitor monitor) : monitor_(std::move(monitor)) {}
  // Passes on a reference, so copy the shared_ptr if it has to outlive this watch.
  const std::shared_ptr<mapping::DesktopRevision>& word() const override { return monitor_.word(); }

 private:
  desktop::DesktopMonitor monitor_;
};

class SystemControllerServices final : public ControllerServices {
 public:
  core::Clock& clock() override { return core::steady_clock(); }
  RecoveryEnvironment recovery() override { return system_recovery_environment(); }
  const DisplayReader& displays() override { return reader_; }

  std::expected<mapping::MappingSession, mapping::MappingError> start_session(
      std::vector<config::MappingGroupRequest> groups, mapping::MappingEventSink sink,
      const std::atomic<bool>& cancel) override {
    return mapping::start_mapping_session(std::move(groups), std::move(sink), cancel);
  }
  std::expected<void, mapping::MappingError> stop_session(
      mapping::MappingSession& session) override {
    return mapping::stop_mapping_session(session, false);
  }
  void spawn_stop_worker(mapping::ActiveRun run, mapping::ControllerSender controller) override {
    try {
      // The run moves into the closure before the thread is created, so after a failed spawn it
      // cannot be handed back to the caller. The thread is detached: nothing joins it.
      std::thread([run = std::move(run), controller = std::move(controller)]() mutable {
        mapping::stop_session_worker(std::move(run), std::move(controller));
      }).detach();
    } catch (const std::system_error&) {
      internal::fatal_internal_error("failed to spawn thread");
    }
  }

  std::unique_ptr<StreamingHost> spawn_streaming_host(
      mapping::ControllerSender controller) override {
    auto worker = streaming_host::SunshineWorker::spawn(std::move(controller));
    // The dereference below relies on this call not returning.
    if (!worker) internal::fatal_internal_error("failed to spawn thread");
    return std::make_unique<SystemStreamingHost>(std::move(*worker));
  }
  std::expected<std::unique_ptr<DesktopWatch>, std::string> start_desktop_monitor(
      mapping::ControllerSender controller) override {
    auto monitor = desktop::start_desktop_monitor(std::move(controller));
    if (!monitor) return std::unexpected(std::move(monitor.error()));
    return std::make_unique<SystemDesktopWatch>(std::move(*monitor));
  }

 private:
  // Kept as a member because displays() returns a reference to it.
  DisplayReader reader_ = system_display_reader();
};

}  // namespace

ControllerServices& system_controller_services() {
  // Built on the first call and kept until program exit, so the returned reference stays valid for
  // loops that use it as their default.
  static SystemControllerServices services;
  return services;
}

}  // namespace vorn::controller
