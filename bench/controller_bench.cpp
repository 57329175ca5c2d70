// How long a status takes from the message that causes it to its closure running on the UI
// loop, with the controller thread on the simulated machine: a Stop (the stopping summary), a
// renderer's topology-lost notice ("Restoring capture…") and a desktop change ("Waiting for
// desktop…", from the desktop state word and the Desktop message the monitor would send). The
// runs are real sessions with the stand-in renderer; what an iteration needs before and after
// its message is outside the time. Counter "median_us" is the median of the iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/controller_services.h"
#include "controller/controller_thread.h"
#include "support/scoped_root.h"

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

// A desktop monitor whose word the bench writes.
class BenchDesktop final : public controller::DesktopWatch {
 public:
  explicit BenchDesktop(std::shared_ptr<mapping::DesktopRevision> word) : word_(std::move(word)) {}
  const std::shared_ptr<mapping::DesktopRevision>& word() const override { return word_; }

 private:
  std::shared_ptr<mapping::DesktopRevision> word_;
};

// The system's services, keeping the first group's renderer gate of every session it starts,
// with a desktop monitor the bench drives.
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
      mapping::ControllerSender) override {
    return std::make_unique<BenchDesktop>(desktop);
  }

  // Capture allowed at revision 1.
  std::shared_ptr<mapping::DesktopRevision> desktop =
      std::make_shared<mapping::DesktopRevision>(1 * 2 + 1);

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
            std::make_unique<NotingUi>(ui),
            [this](controller::ControllerContext context) {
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

  test::ScopedRoot root;
  UiLoop ui;
  GateKeepingServices services;
  controller::ControllerHandle controller;
  controller::ControllerLink link;
};

// One iteration's time, kept for the median.
class Samples {
 public:
  explicit Samples(benchmark::State& state) : state_(state) {}
  ~Samples() {
    if (seconds_.empty()) return;
    std::ranges::sort(seconds_);
    state_.counters["median_us"] = seconds_[seconds_.size() / 2] * 1e6;
    state_.counters["max_us"] = seconds_.back() * 1e6;
  }
  void add(Clock::time_point sent, Clock::time_point applied) {
    const double seconds = std::chrono::duration<double>(applied - sent).count();
    seconds_.push_back(seconds);
    state_.SetIterationTime(seconds);
  }

 private:
  benchmark::State& state_;
  std::vector<double> seconds_;
};

void BM_StopSummary(benchmark::State& state) {
  Bench bench;
  Samples samples(state);
  for (auto _ : state) {
    bench.start_run();
    const auto sent = Clock::now();
    controller::request_stop(bench.link);
    samples.add(sent, bench.ui.wait_for("Restoring windows and display topology\u2026"));
    bench.ui.wait_for("Choose a display to start");
  }
}

void BM_TopologyLostSummary(benchmark::State& state) {
  Bench bench;
  Samples samples(state);
  for (auto _ : state) {
    bench.start_run();
    const auto sent = Clock::now();
    bench.services.gate()->report({renderer_host::RendererNotice::TopologyLost{}});
    samples.add(sent, bench.ui.wait_for("Restoring capture\u2026"));
    bench.ui.wait_for("Mapping is active");
    bench.stop_run();
  }
}

void BM_DesktopChangeSummary(benchmark::State& state) {
  Bench bench;
  Samples samples(state);
  bench.start_run();
  std::uint64_t revision = 1;
  const auto desktop = [&](bool capture_allowed, mapping::DesktopEvent event) {
    ++revision;
    bench.services.desktop->store(revision * 2 + (capture_allowed ? 1 : 0));
    (void)bench.link.sender.send(
        mapping::ControllerMessage{mapping::ControllerMessage::Desktop{event}});
  };
  for (auto _ : state) {
    const auto sent = Clock::now();
    desktop(false, mapping::DesktopEvent::Locked);
    samples.add(sent, bench.ui.wait_for("Waiting for desktop\u2026"));
    desktop(true, mapping::DesktopEvent::Unlocked);
    bench.ui.wait_for("Mapping is active");
  }
  bench.stop_run();
}

BENCHMARK(BM_StopSummary)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_TopologyLostSummary)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_DesktopChangeSummary)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
