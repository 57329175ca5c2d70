// How long a status takes from the message that causes it to its closure running on the UI
// loop, with the controller thread on the simulated machine: a Stop (the stopping summary), a
// renderer's topology-lost notice ("Restoring capture…") and a desktop lock ("Waiting for
// desktop…"). Each iteration starts a run first and stops it afterwards, outside the time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "controller/controller_services.h"
#include "controller/controller_thread.h"
#include "sim/desktop_session.h"
#include "sim/scoped_root.h"

namespace {

using namespace vorn;
using Clock = std::chrono::steady_clock;

constexpr const char* kDesk =
    "\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

// The stand-in UI loop: runs posted closures in order on its own thread; each summary's title
// is noted with the instant its closure ran.
class UiLoop {
 public:
  UiLoop() : thread_([this] { run(); }) {}
  ~UiLoop() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> closure) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(closure));
    }
    changed_.notify_all();
  }
  void applied(std::string title) {
    std::lock_guard lock(mutex_);
    titles_.emplace_back(std::move(title), Clock::now());
    changed_.notify_all();
  }
  // Waits for the next summary titled `title` and gives the instant it was applied; the ones
  // before it are dropped.
  Clock::time_point wait_for(const std::string& title) {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!titles_.empty()) {
        auto [seen, at] = titles_.front();
        titles_.pop_front();
        if (seen == title) return at;
      }
      changed_.wait(lock);
    }
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto closure = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      closure();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::deque<std::pair<std::string, Clock::time_point>> titles_;
  bool ending_ = false;
  std::thread thread_;
};

class NotingUi final : public controller::ControllerUi {
 public:
  explicit NotingUi(UiLoop& loop) : loop_(loop) {}
  void post(controller::ControllerStatus status) override {
    const auto* summary = std::get_if<controller::ControllerStatus::Summary>(&status.value);
    if (summary == nullptr) return;
    loop_.post([loop = &loop_, title = summary->title] { loop->applied(title); });
  }

 private:
  UiLoop& loop_;
};

// The system's services, keeping the first group's renderer gate of every session it starts.
class GateKeepingServices final : public controller::ControllerServices {
 public:
  core::Clock& clock() override { return system_.clock(); }
  controller::RecoveryEnvironment recovery() override { return system_.recovery(); }
  const controller::DisplayReader& displays() override { return system_.displays(); }
  std::expected<mapping::MappingSession, mapping::MappingError> start_session(
      std::vector<config::MappingGroupRequest> groups, mapping::MappingEventSink sink,
      const std::atomic<bool>& cancel) override {
    auto session = system_.start_session(std::move(groups), std::move(sink), cancel);
    if (session) {
      std::lock_guard lock(mutex_);
      gate_ = session->groups().front().gate;
    }
    return session;
  }
  std::expected<void, mapping::MappingError> stop_session(
      mapping::MappingSession& session) override {
    return system_.stop_session(session);
  }
  void spawn_stop_worker(mapping::ActiveRun run, mapping::ControllerSender controller) override {
    system_.spawn_stop_worker(std::move(run), std::move(controller));
  }
  std::unique_ptr<controller::StreamingHost> spawn_streaming_host(
      mapping::ControllerSender controller) override {
    return system_.spawn_streaming_host(std::move(controller));
  }
  std::expected<std::unique_ptr<controller::DesktopWatch>, std::string> start_desktop_monitor(
      mapping::ControllerSender controller) override {
    return system_.start_desktop_monitor(std::move(controller));
  }

  std::shared_ptr<renderer_host::RendererEventGate> gate() {
    std::lock_guard lock(mutex_);
    return gate_;
  }

 private:
  controller::ControllerServices& system_ = controller::system_controller_services();
  std::mutex mutex_;
  std::shared_ptr<renderer_host::RendererEventGate> gate_;
};

// A controller thread on a fresh simulated machine.
struct Bench {
  Bench()
      : controller(*controller::spawn_controller_thread(
            std::make_unique<NotingUi>(ui), [this](controller::ControllerContext context) {
              controller::controller_loop(std::move(context), services);
            })),
        link(controller.copy_for_handlers()) {}
  ~Bench() { controller.shutdown(); }

  void start_run() {
    config::MappingGroupRequest group;
    group.id = 0;
    group.mode = {1920, 1080, 60, 1};
    group.route.value = config::MappingRoute::Mirror{kDesk};
    controller::request_start(link, {group});
    ui.wait_for("Mapping is active");
  }
  void stop_run() {
    controller::request_stop(link);
    ui.wait_for("Choose a display to start");
  }

  sim::ScopedRoot root;
  UiLoop ui;
  GateKeepingServices services;
  controller::ControllerHandle controller;
  controller::ControllerLink link;
};

void report(benchmark::State& state, Clock::time_point sent, Clock::time_point applied) {
  state.SetIterationTime(std::chrono::duration<double>(applied - sent).count());
}

void BM_StopSummary(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    bench.start_run();
    const auto sent = Clock::now();
    controller::request_stop(bench.link);
    report(state, sent, bench.ui.wait_for("Restoring windows and display topology\u2026"));
    bench.ui.wait_for("Choose a display to start");
  }
}

void BM_TopologyLostSummary(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    bench.start_run();
    const auto sent = Clock::now();
    bench.services.gate()->report({renderer_host::RendererNotice::TopologyLost{}});
    report(state, sent, bench.ui.wait_for("Restoring capture\u2026"));
    bench.ui.wait_for("Mapping is active");
    bench.stop_run();
  }
}

void BM_DesktopLockSummary(benchmark::State& state) {
  Bench bench;
  bench.start_run();
  for (auto _ : state) {
    const auto sent = Clock::now();
    sim::lock_session();
    report(state, sent, bench.ui.wait_for("Waiting for desktop\u2026"));
    sim::unlock_session();
    bench.ui.wait_for("Mapping is active");
  }
  bench.stop_run();
}

BENCHMARK(BM_StopSummary)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_TopologyLostSummary)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_DesktopLockSummary)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
