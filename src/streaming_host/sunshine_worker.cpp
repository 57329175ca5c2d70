/*
 * Runs the Sunshine management script on one background thread, away from the thread that asks for
 * it. Commands pass through a channel whose sending end the handle holds; the thread takes them
 * one by one, runs the script and sends a report to the controller for each start. An Ending
 * shared by handle and thread tells shutdown() when the thread is done, so that it joins only then
 * and otherwise detaches after a bounded wait.
 */
#include "streaming_host/sunshine_worker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "diagnostics/logger.h"

namespace vorn::streaming_host {

using diagnostics::Level;

// Set by the worker thread as its last act, so shutdown() can wait for it with a bound.
struct SunshineWorker::Ending {
  // Guards `ended`; the waiter holds it while it tests the flag.
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;

  void mark() {
    {
      // Changing the flag under the mutex keeps a waiter from reading false and then missing the
      // notification that follows.
      std::lock_guard lock(mutex);
      ended = true;
    }
    changed.notify_all();
  }
};

namespace {

constexpr std::string_view kModule = "sunshine";
constexpr auto kShutdownBound = std::chrono::seconds(60);

void log(Level level, std::string_view stage, std::string message) {
  diagnostics::log_event(level, kModule, stage, std::nullopt, std::move(message));
}

// Success and failure are both logged and reported, so the controller can match every report to
// its command by `request`.
void run_start(const SunshineCommand::Start& start, const ScriptLocations& locations,
               const mapping::ControllerSender& controller) {
  const std::string_view capture = mapping::sunshine_capture_text(start.capture);
  auto started = start_sunshine_instance(
      locations, {start.group_id, start.display_id, start.port, start.capture});
  std::expected<std::uint16_t, std::string> outcome;
  if (started) {
    log(Level::Info, "instance",
        "started group " + std::to_string(start.group_id) + " on port " +
            std::to_string(started->port) + " (pid " + std::to_string(started->pid) +
            ", capture=" + std::string(capture) + ")");
    // The port the instance came up with, reported next to start.port, which is the requested one.
    outcome = started->port;
  } else {
    log(Level::Error, "instance",
        "starting group " + std::to_string(start.group_id) +
            " with capture=" + std::string(capture) + " failed: " + started.error());
    // Moved only after the log text above has copied the error.
    outcome = std::unexpected(std::move(started.error()));
  }
  // A controller that is gone no longer wants the report.
  (void)controller.send(
      mapping::ControllerMessage{mapping::ControllerMessage::Sunshine{mapping::SunshineReport{
          start.display_id, start.request, start.group_id, start.port, std::move(outcome)}}});
}

void stop_all(const ScriptLocations& locations, std::string_view stage) {
  // A failed stop is logged and goes no further: the worker carries on and the controller gets no
  // report.
  if (auto stopped = stop_all_sunshine_instances(locations); !stopped)
    log(Level::Warn, stage, std::move(stopped.error()));
}

// The worker thread: one command at a time, in arrival order.
void sunshine_worker(core::Receiver<SunshineCommand> commands, mapping::ControllerSender controller,
                     ScriptLocations locations) {
  for (;;) {
    // A finite deadline: some C++ runtimes overflow converting the largest time point.
    auto command = commands.receive_until(core::steady_clock(),
                                          core::steady_clock().now() + std::chrono::hours(24));
    // Has to come before the next test, which takes any remaining error as the end of the channel.
    if (!command && command.error() == core::ReceiveError::Timeout) continue;
    if (!command) return;  // every sender is gone
    if (const auto* start = std::get_if<SunshineCommand::Start>(&command->value)) {
      run_start(*start, locations, controller);
    } else if (std::holds_alternative<SunshineCommand::StopAll>(command->value)) {
      stop_all(locations, "stop-all");
    } else {
      stop_all(locations, "shutdown");
      // Commands queued behind the Shutdown are not run.
      return;
    }
  }
}

}  // namespace

std::expected<SunshineWorker, std::string> SunshineWorker::spawn(
    mapping::ControllerSender controller, core::Clock& clock, ScriptLocations locations) {
  auto [sender, receiver] = core::make_channel<SunshineCommand>();
  // Shared, because a detached thread may still mark the end after the handle has been destroyed.
  auto ending = std::make_shared<Ending>();
  try {
    std::thread thread([receiver = std::move(receiver), controller = std::move(controller),
                        locations = std::move(locations), ending]() mutable {
      // An exception that left a thread's function would terminate the process.
      try {
        sunshine_worker(std::move(receiver), std::move(controller), std::move(locations));
      } catch (...) {
        // An abnormal end is only seen as the end of the worker.
      }
      // Reached after a normal return and after an exception, so shutdown() is woken in both
      // cases.
      ending->mark();
    });
    return SunshineWorker(std::move(sender), std::move(thread), std::move(ending), clock);
  } catch (const std::system_error& error) {
    // std::thread reports that it could not create a thread by throwing std::system_error.
    return std::unexpected(std::string("failed to spawn the Sunshine worker: ") + error.what());
  }
}

// The sender sits behind a unique_ptr so that it can be dropped before the handle is. Moving from
// a handle also leaves that pointer null and the thread not joinable, which send(), shutdown() and
// the destructor test.
SunshineWorker::SunshineWorker(core::Sender<SunshineCommand> commands, std::thread thread,
                               std::shared_ptr<Ending> ending, core::Clock& clock)
    : commands_(std::make_unique<core::Sender<SunshineCommand>>(std::move(commands))),
      thread_(std::move(thread)),
      ending_(std::move(ending)),
      clock_(&clock) {}

SunshineWorker::~SunshineWorker() {
  // Dropping the sender is what lets the worker see the end of its channel.
  commands_.reset();
  // Destroying a std::thread that is still joinable would terminate the process.
  if (thread_.joinable()) thread_.detach();
}

std::expected<void, SunshineCommand> SunshineWorker::send(SunshineCommand command) const {
  if (!commands_) return std::unexpected(std::move(command));
  return commands_->send(std::move(command));
}

void SunshineWorker::shutdown() {
  // Makes a second call, or a call on a moved-from handle, do nothing.
  if (!thread_.joinable()) return;
  (void)send(SunshineCommand{SunshineCommand::Shutdown{}});
  commands_.reset();
  bool ended = false;
  {
    std::unique_lock lock(ending_->mutex);
    // The predicate tests the flag itself, so an end marked before this wait began counts too.
    ended = clock_->wait_until(lock, ending_->changed, clock_->now() + kShutdownBound,
                               [this] { return ending_->ended; });
  }
  if (ended) {
    // Marking the end is the thread's last act, so this join is short.
    thread_.join();
    return;
  }
  log(Level::Error, "shutdown",
      "the Sunshine worker did not end within 60 seconds of shutdown; it is left behind");
  // The thread owns its locations, its channel ends and a share of the Ending, so it can run on
  // without the handle.
  thread_.detach();
}

}  // namespace vorn::streaming_host
