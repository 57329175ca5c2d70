// A test and developer tool: the controller as the UI starts it, driven from standard input
// ("start <plan.json>", "restart", "stop", "refresh", "shutdown", one per line), printing every
// status it posts as one line in posting order. docs/architecture.md gives the line forms.

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "config/mapping_plan_json.h"
#include "controller/controller_thread.h"
#include "core/channel.h"
#include "core/debug_text.h"
#include "diagnostics/logger.h"
#include "platform/console.h"
#include "platform/path_text.h"
#include "platform/read_file.h"

namespace {

using namespace vorn;
using controller::ControllerStatus;

std::string optional_text(const std::optional<std::string>& text) { return text ? *text : "none"; }

std::string flag(bool value) { return value ? "1" : "0"; }

// Builds the whole output line for a status. Each branch reads members that just its own
// alternative has, which is why the choice is made with if constexpr. The final else takes
// whatever is not named above it and reads displays, so a new alternative needs its own branch
// before it.
std::string status_line(const ControllerStatus& status) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ControllerStatus::Summary>) {
          return "summary title=" + core::debug_quote(value.title) +
                 " detail=" + core::debug_quote(value.detail) +
                 " state=" + std::string(controller::run_state_label(value.state)) +
                 " running=" + flag(value.running) + " busy=" + flag(value.busy) +
                 " restart=" + flag(value.restart_available);
        } else if constexpr (std::is_same_v<T, ControllerStatus::GroupReady>) {
          const auto& info = value.info;
          return "group_ready group=" + std::to_string(info.group_id) + " source=" + info.source +
                 " device=" + info.device + " target=" + optional_text(info.mirror_target) +
                 " sunshine=" + optional_text(info.sunshine_id);
        } else if constexpr (std::is_same_v<T, ControllerStatus::FrameRate>) {
          return "frame_rate group=" + std::to_string(value.group_id) +
                 " fps=" + (value.fps ? std::to_string(*value.fps) : std::string("none"));
        } else if constexpr (std::is_same_v<T, ControllerStatus::Sunshine>) {
          std::string line = "sunshine group=" + std::to_string(value.group_id) +
                             " display=" + value.display_id +
                             " port=" + std::to_string(value.requested_port);
          // started holds either a number or an error text; both forms share the prefix built
          // above.
          if (value.started) return line + " started=" + std::to_string(*value.started);
          return line + " error=" + core::debug_quote(value.started.error());
        } else {
          return "displays count=" + std::to_string(value.displays.size());
        }
      },
      status.value);
}

// The stand-in UI loop: one thread that runs the posted closures in posting order.
class UiLoop {
 public:
  UiLoop() : thread_([this] { run(); }) {}
  ~UiLoop() { finish(); }

  // Needs a live sender_, so nothing may post once finish() has run. The result of send is
  // dropped: a closure that cannot be delivered is lost silently.
  void post(std::function<void()> closure) { (void)sender_->send(std::move(closure)); }

  // Runs what is queued, then ends the loop.
  void finish() {
    // main calls finish() and the destructor calls it again; the empty sender_ turns the second
    // call into a no-op instead of a second join.
    if (!sender_) return;
    // The sender must go before the join: its loss is what makes run() see Disconnected and
    // return, and joining first would wait forever.
    sender_.reset();
    thread_.join();
  }

 private:
  void run() {
    core::Clock& clock = core::steady_clock();
    for (;;) {
      // The hour merely bounds one wait. A timeout is neither a closure nor Disconnected, so the
      // loop waits again.
      auto closure = receiver_.receive_until(clock, clock.now() + std::chrono::hours(1));
      if (closure) {
        (*closure)();
      } else if (closure.error() == core::ReceiveError::Disconnected) {
        return;
      }
    }
  }

  std::pair<core::Sender<std::function<void()>>, core::Receiver<std::function<void()>>> channel_ =
      core::make_channel<std::function<void()>>();
  // The sender is moved out of channel_ into an optional so that finish() can destroy it while the
  // receiver stays usable.
  std::optional<core::Sender<std::function<void()>>> sender_{std::move(channel_.first)};
  core::Receiver<std::function<void()>>& receiver_ = channel_.second;
  // Declared last because members are initialised in order: the thread enters run() at once and
  // uses receiver_, which must already be bound.
  std::thread thread_;
};

// Formats the status on the calling thread and queues just the finished text, so the closure holds
// no reference to the status.
class PrintingUi final : public controller::ControllerUi {
 public:
  explicit PrintingUi(UiLoop& loop) : loop_(loop) {}
  void post(ControllerStatus status) override {
    loop_.post([line = status_line(status)] { platform::write_stdout(line + "\n"); });
  }

 private:
  // Not owned; the loop must outlive this object.
  UiLoop& loop_;
};

// Failures to read and to parse both come back as display text, which handle() prints.
std::expected<config::MappingPlan, std::string> read_plan(const std::string& path) {
  auto text = platform::read_file_text(platform::path_from_utf8(path));
  if (!text) return std::unexpected(text.error().to_display());
  auto plan = config::parse_mapping_plan(*text);
  if (!plan) return std::unexpected(plan.error().to_display());
  return std::move(*plan);
}

// False at "shutdown".
bool handle(const std::string& line, const controller::ControllerLink& link) {
  if (line == "shutdown") return false;
  if (line == "restart") {
    controller::request_restart(link);
  } else if (line == "stop") {
    controller::request_stop(link);
  } else if (line == "refresh") {
    (void)controller::request_display_refresh(link.sender);
  } else if (line.starts_with("start ")) {
    // Drops the six characters of "start "; the rest is the path, spaces included. "start my
    // plan.json" reads "my plan.json", while a bare "start" is reported as unknown.
    auto plan = read_plan(line.substr(6));
    if (!plan) {
      platform::write_stderr("error: " + plan.error() + "\n");
    } else {
      controller::request_start(link, std::move(plan->groups));
    }
  } else if (!line.empty()) {
    // Reported without ending the session; an empty line is ignored.
    platform::write_stderr("error: unknown request " + core::debug_quote(line) + "\n");
  }
  return true;
}

}  // namespace

int main() {
  if (auto log = diagnostics::init(); !log)
    platform::write_stderr("warning: diagnostics initialization failed: " + log.error().text +
                           "\n");
  // Declared before the controller, so it is destroyed after it.
  UiLoop ui_loop;
  // Shared between main and the thread's closure, so the flag lives as long as either needs it. It
  // turns true after controller_thread_main returns; leaving by an exception skips the store.
  auto ended_normally = std::make_shared<std::atomic<bool>>(false);
  auto controller = controller::spawn_controller_thread(
      std::make_unique<PrintingUi>(ui_loop), [ended_normally](controller::ControllerContext c) {
        controller::controller_thread_main(std::move(c));
        *ended_normally = true;
      });
  if (!controller) {
    platform::write_stderr("error: " + controller.error() + "\n");
    return 1;
  }
  const controller::ControllerLink link = controller->copy_for_handlers();
  std::string line;
  // End of input leaves the loop just as "shutdown" does.
  while (std::getline(std::cin, line)) {
    // Input with CRLF line ends leaves a trailing '\r': "stop\r" must become "stop" to match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!handle(line, link)) break;
  }
  // The controller goes first, while the loop can still take its last statuses; finish() then
  // prints what is queued.
  controller->shutdown();
  ui_loop.finish();
  return *ended_normally ? 0 : 1;
}
