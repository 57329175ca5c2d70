#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "core/channel.h"
#include "core/clock.h"
#include "mapping/controller_records.h"
#include "streaming_host/sunshine_script.h"

namespace vorn::streaming_host {

// What the controller asks of the streaming-host worker.
struct SunshineCommand {
  struct Start {
    std::string display_id;     // the virtual monitor's streaming-host id
    std::uint64_t request = 0;  // copied unchanged into the report
    std::uint32_t group_id = 0;
    std::uint16_t port = 0;  // the requested base port
    mapping::SunshineCapture capture = mapping::SunshineCapture::Auto;
  };
  struct StopAll {};
  // Runs what is queued before it, then a final stop-all, and ends the worker.
  struct Shutdown {};
  std::variant<Start, StopAll, Shutdown> value;
};

// The controller's handle on the one thread that runs the management script, one command at a
// time in the order sent. Each Start is answered with a SunshineReport on the controller
// channel. The worker ends after Shutdown, or when every sender of its commands is gone.
class SunshineWorker {
 public:
  // Starts the worker thread; the error is the failure to create it. `clock` bounds the wait of
  // shutdown() and must outlive the handle.
  static std::expected<SunshineWorker, std::string> spawn(
      mapping::ControllerSender controller, core::Clock& clock = core::steady_clock(),
      ScriptLocations locations = installed_script_locations());

  SunshineWorker(SunshineWorker&&) noexcept = default;
  SunshineWorker& operator=(SunshineWorker&&) = delete;
  // Without shutdown(), the worker ends once its queue is done (no final stop-all).
  ~SunshineWorker();

  // Queues a command; a worker that has ended hands it back.
  std::expected<void, SunshineCommand> send(SunshineCommand command) const;

  // Sends Shutdown and waits up to 60 seconds for the worker to end. A worker still running a
  // script past that is left behind (logged), so a hung script cannot hold up the exit.
  void shutdown();

 private:
  struct Ending;
  SunshineWorker(core::Sender<SunshineCommand> commands, std::thread thread,
                 std::shared_ptr<Ending> ending, core::Clock& clock);

  std::unique_ptr<core::Sender<SunshineCommand>> commands_;
  std::thread thread_;
  std::shared_ptr<Ending> ending_;
  core::Clock* clock_;
};

}  // namespace vorn::streaming_host
