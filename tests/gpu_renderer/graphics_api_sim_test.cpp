// The draw loop on the simulated machine, on a thread of its own: a 3840x2160 monitor mirrored
// into a window over the desk display.
#include "gpu_renderer/graphics_api_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "gpu_renderer/draw_loop.h"
#include "gpu_sampling/cpu_pipeline.h"
#include "gpu_sampling/renderer_log.h"
#include "sim/desktop_duplication.h"
#include "sim/desktop_session.h"
#include "sim/display_surface.h"
#include "sim/live_state.h"
#include "sim/windows.h"
#include "support/manual_clock.h"
#include "support/scoped_env.h"
#include "support/scoped_root.h"

namespace vorn::gpu_renderer {
namespace {

using namespace std::chrono_literals;
using renderer_host::FirstFrameNotice;
using renderer_host::RendererNotice;

constexpr char kSource[] = "vorn-virtual-1";
// The window covers the desk display from its origin, so `right` and `bottom` serve as width and
// height below.
constexpr Rect kDesk{0, 0, 2560, 1440};

// Adds the source as the last monitor of the default machine, with a single 60/1 mode.
// SimFactory's test relies on that last place when it looks for the source at the end of the list.
sim::Machine machine_with_source(std::uint32_t width, std::uint32_t height) {
  sim::Machine machine = sim::default_machine();
  sim::Monitor m;
  m.name = kSource;
  m.gdi_device_name = "\\\\.\\DISPLAY3";
  m.modes = {{width, height, 60, 1}};
  m.current = m.modes[0];
  // The fixture's `source` rectangle and the windows opened in the tests repeat this offset.
  // Changed here alone, the loop would be given a rectangle at which no monitor stands.
  m.x = 5440;
  machine.monitors.push_back(m);
  return machine;
}

// ASSERT_TRUE needs a function returning void and leaves just this helper. After a failure the
// calling test is marked failed but runs on.
void set_knob(const std::string& name, std::int64_t value) {
  ASSERT_TRUE(sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    m.knobs[name] = value;
    return {};
  }));
}

std::int64_t plain_proc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                        std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

// The desktop image of the source as the CPU pipeline resamples it onto the desk display.
std::vector<std::uint8_t> expected_mirror(bool high_performance) {
  // Reads the desktop as it is at the time of the call, so a test changes the desktop first and
  // then asks for the expectation. ASSERT cannot be used in a function that returns a value, hence
  // the check and the empty result.
  const auto desktop = sim::current_desktop(kSource, core::steady_clock());
  EXPECT_TRUE(desktop);
  if (!desktop) return {};
  gpu_sampling::RowPool pool(gpu_sampling::RowPool::hardware_threads());
  // `high_performance` has to match the option given to start(), or the two pipelines resample
  // differently and the images cannot be compared byte for byte.
  gpu_sampling::CpuSamplingPipeline pipeline(high_performance, pool);
  gpu_sampling::Bgra8Image target({kDesk.right, kDesk.bottom});
  // No region list means a whole redraw, so a mirror that was updated piece by piece is held
  // against a complete one.
  pipeline.render_regions(
      {desktop->bgra.data(), {desktop->width, desktop->height}, desktop->stride()}, target.view(),
      std::nullopt);
  return target.bytes();
}

// Runs draw_loop on `thread` and gathers what it reports: the first-frame notice and the result
// through channels, later notices in `events`, log records in `records`. A test calls start(),
// waits on first_notice(), changes the simulated machine and then looks at the display or at what
// was gathered.
class SimMirror : public ::testing::Test {
 protected:
  // The source rectangle starts at the monitor's x: with the default width of 3840 it runs from
  // 5440 to 9280. The clock passed in goes to the simulated graphics and the loop alike, so both
  // agree on the time.
  explicit SimMirror(std::uint32_t source_width = 3840, std::uint32_t source_height = 2160,
                     core::Clock& loop_clock = core::steady_clock())
      : root(machine_with_source(source_width, source_height)),
        source{5440, 0, 5440 + static_cast<std::int32_t>(source_width),
               static_cast<std::int32_t>(source_height)},
        clock(loop_clock),
        graphics(sim_graphics(loop_clock)) {
    // The observer captures `this` and can be called from the loop's thread, so it takes the lock,
    // and the destructor has to remove it before `records` goes away.
    gpu_sampling::set_renderer_log_observer([this](const gpu_sampling::RendererLogRecord& r) {
      std::lock_guard lock(mutex);
      records.push_back(r);
    });
    EXPECT_TRUE(sim::register_class("MirrorTest", plain_proc));
    // A failed creation becomes handle 0, which the check below reports; a constructor cannot use
    // ASSERT.
    window = sim::create_window({.ex_style = 0,
                                 .class_name = "MirrorTest",
                                 .title = "",
                                 .style = sim::win32::kWsVisible,
                                 .x = 0,
                                 .y = 0,
                                 .width = kDesk.right,
                                 .height = kDesk.bottom,
                                 .parent = 0})
                 .value_or(0);
    EXPECT_NE(window, 0u);
  }
  // The loop is joined first because it uses the window, `graphics`, `clock` and the lists by
  // reference or through `this`. Destroying a std::thread that is still joinable would also
  // terminate the process.
  ~SimMirror() override {
    stop_loop();
    gpu_sampling::set_renderer_log_observer(nullptr);
    (void)sim::destroy_window(window);
    (void)sim::unregister_class("MirrorTest");
  }

  // Makes fresh channels for each run, so it can be called again after stop_loop(). The earlier
  // thread must be joined by then, since assigning to a joinable std::thread terminates, and
  // `stop` must be cleared by the test, since it is not reset here.
  void start(config::RenderingOptions rendering, std::uint32_t width = 2560) {
    auto [first_sender, first_receiver] = core::make_channel<FirstFrameNotice>();
    auto [result_sender, result_receiver] = core::make_channel<DrawResult>();
    first_frame.emplace(std::move(first_receiver));
    result.emplace(std::move(result_receiver));
    DrawContext context{window,
                        source,
                        width,
                        1440,
                        59951,
                        rendering,
                        stop,
                        std::move(first_sender),
                        [this](RendererNotice n) {
                          std::lock_guard lock(mutex);
                          events.push_back(std::move(n));
                        },
                        std::move(result_sender),
                        *renderer_host::RendererWakeEvent::create()};
    // The lambda is mutable because the context, which owns the senders, is moved on into the
    // loop. `graphics` and `clock` are reached through `this` and have to outlive the thread.
    thread = std::thread([this, context = std::move(context)]() mutable {
      draw_loop(std::move(context), *graphics, clock);
    });
  }
  // Waits on the steady clock even when the loop runs on a manual one. A loop that says nothing
  // within 30 s yields a failed notice, so the comparison in the test fails instead of hanging.
  FirstFrameNotice first_notice() {
    auto notice =
        first_frame->receive_until(core::steady_clock(), core::steady_clock().now() + 30s);
    EXPECT_TRUE(notice);
    return notice.value_or(FirstFrameNotice::failed("no notice"));
  }
  // An empty optional stands for no result within 30 s. It is unequal to DrawResult{}, so silence
  // is not mistaken for a loop that ended without error.
  std::optional<DrawResult> draw_result() {
    auto r = result->receive_until(core::steady_clock(), core::steady_clock().now() + 30s);
    if (!r) return std::nullopt;
    return *r;
  }
  // Can be called repeatedly: after the join the thread is no longer joinable, and the
  // destructor's call does nothing more. The flag stays true afterwards.
  void stop_loop() {
    stop->store(true);
    if (thread.joinable()) thread.join();
  }
  // Waits until the display shows `expected`, or 10 s pass.
  bool desk_shows(const std::vector<std::uint8_t>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      // The display may show nothing yet or still the previous frame, so a mismatch means another
      // try, not a failure.
      if (auto shown = sim::presented_image("desk"); shown && shown->bgra == expected) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Counts over the fixture's whole life, since start() does not clear `events`.
  int topology_lost() {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const auto& n) {
      return std::holds_alternative<RendererNotice::TopologyLost>(n.value);
    }));
  }
  std::vector<std::string> records_of(std::string_view stage) {
    std::lock_guard lock(mutex);
    std::vector<std::string> texts;
    for (const auto& r : records)
      if (r.stage == stage) texts.push_back(r.message);
    return texts;
  }

  // Declared first, so the simulated machine exists before the graphics and the window are made
  // and is removed after the other members.
  test::ScopedRoot root;
  Rect source;
  core::Clock& clock;  // the draw loop's and the simulated graphics'
  std::unique_ptr<GraphicsSystem> graphics;
  sim::Hwnd window = 0;
  // Shared with the loop's context, which keeps its own reference to the flag.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::optional<core::Receiver<FirstFrameNotice>> first_frame;
  std::optional<core::Receiver<DrawResult>> result;
  std::thread thread;
  // Guards `events` and `records`, which the loop's side fills while the test reads them.
  std::mutex mutex;
  std::vector<RendererNotice> events;
  std::vector<gpu_sampling::RendererLogRecord> records;
};

// The 3840x2160 source shrinks by 1.5 in both directions to fill 2560x1440. The loop does not end
// by itself here, so it is stopped before its result is read.
TEST_F(SimMirror, AStillDesktopIsMirroredAsTheCpuPipelineDrawsIt) {
  start({.high_performance_sampling = true});
  ASSERT_EQ(first_notice(), FirstFrameNotice::presented());
  EXPECT_TRUE(desk_shows(expected_mirror(true)));
  stop_loop();
  EXPECT_EQ(draw_result(), DrawResult{});
  EXPECT_FALSE(sim::presented_image("desk"));  // the window's swap chain is gone
}

TEST_F(SimMirror, AChangeOfATenthIsCopiedByItsRectangleAndRedrawnAsAWholeFrameWouldBe) {
  // Set before start(), so that the loop runs under this mode from its beginning.
  test::ScopedEnv copy_mode("VORN_RENDER_COPY_MODE", "dirty");
  start({.high_performance_sampling = false});
  ASSERT_EQ(first_notice(), FirstFrameNotice::presented());
  ASSERT_TRUE(desk_shows(expected_mirror(false)));
  // 1214 x 683: a tenth of the source.
  ASSERT_TRUE(sim::open_simulated_window({.name = "tenth",
                                          .image = "C:\\Program Files\\Simulated\\app.exe",
                                          .class_name = "SimulatedWindow",
                                          .title = "",
                                          .rect = {5440 + 400, 600, 5440 + 1614, 1283}}));
  // Seeing the opened window on the display also proves that its frame was drawn. Without this
  // wait the opening and the move could merge into one frame and the count below would not be 3.
  EXPECT_TRUE(desk_shows(expected_mirror(false)));
  // The statistics come with the first frame ten seconds after the first.
  std::this_thread::sleep_for(10s);
  // Moves the window 100 pixels to the right, which uncovers a strip 100 wide and 683 high, and
  // supplies the late frame that brings the record.
  ASSERT_TRUE(sim::move_window(sim::resolve_window("tenth"), {5440 + 500, 600, 5440 + 1714, 1283}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (records_of("dirty-copy-stats").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const auto stats = records_of("dirty-copy-stats");
  // In pixels: 8,294,400 for the whole frame, 829,162 for the window and 897,462 for the move,
  // together 120.82% of a frame, or 40.27% over three. The three rectangles are one for the
  // opening and two for the move.
  ASSERT_EQ(stats.size(), 1u);
  // The first frame is copied whole; the two changes by their rectangles: the window (10%),
  // then its move (the window's new place and the strip it uncovered).
  // Copied: (100% + 10% + (1214 + 100) x 683 of 3840 x 2160) / 3 frames.
  EXPECT_EQ(stats[0], "frames=3 partial=2 full_fallbacks=1 rects=3 copied=40.27%");
  EXPECT_TRUE(desk_shows(expected_mirror(false)));
}

TEST_F(SimMirror, AnInjectedAccessLossEndsTheLoopWithOneTopologyLost) {
  start({.high_performance_sampling = true});
  ASSERT_EQ(first_notice(), FirstFrameNotice::presented());
  // The knob makes the next acquire fail with this code. The loop must then end without `stop`
  // being set, with a result that carries no error; the loss is told by the notice alone.
  set_knob("fail.IDXGIOutputDuplication::AcquireNextFrame", 0x887A0026);
  EXPECT_EQ(draw_result(), DrawResult{});
  EXPECT_EQ(topology_lost(), 1);
}

// The same lock has two outcomes: before a first frame it is a retryable error in both notice and
// result, after one it is a plain end with a TopologyLost.
TEST_F(SimMirror, ALockedSessionIsRetriedAndALockAfterTheFirstFrameLosesTheTopology) {
  sim::lock_session();
  start({.high_performance_sampling = true});
  EXPECT_EQ(first_notice(), FirstFrameNotice::retryable(
                                "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"));
  EXPECT_EQ(draw_result(), DrawResult(std::unexpected(renderer_host::RendererExit{
                               renderer_host::RendererExit::Kind::Retryable,
                               "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"})));
  // Joins the finished thread so that start() may assign a new one. This also leaves `stop` true,
  // which is why it is cleared below.
  stop_loop();
  sim::unlock_session();

  stop->store(false);
  start({.high_performance_sampling = true});
  ASSERT_EQ(first_notice(), FirstFrameNotice::presented());
  sim::lock_session();
  EXPECT_EQ(draw_result(), DrawResult{});
  // `events` spans both runs, so a count of one also shows that the first run reported no loss.
  EXPECT_EQ(topology_lost(), 1);
}

// Width 0 is paired with a valid height of 1440, so one zero dimension is enough. The notice is of
// the failed kind, not the retryable one.
TEST_F(SimMirror, ATargetOfWidthZeroFails) {
  start({.high_performance_sampling = true}, 0);
  EXPECT_EQ(first_notice(),
            FirstFrameNotice::failed("GPU renderer target dimensions must be non-zero"));
  const auto r = draw_result();
  // Checks that a result came and that it holds an error before error() is read.
  ASSERT_TRUE(r && !*r);
  EXPECT_EQ(r->error().text, "GPU renderer target dimensions must be non-zero");
}

// The names of the outputs of adapter 0 that `factory` lists.
std::vector<std::u16string> listed_outputs(Factory& factory) {
  std::unique_ptr<Adapter> adapter;
  EXPECT_EQ(factory.enum_adapters1(0, adapter), kSOk);
  std::vector<std::u16string> names;
  if (!adapter) return names;
  for (std::uint32_t i = 0;; ++i) {
    std::unique_ptr<Output> output;
    // The list ends at the first code other than kSOk.
    if (adapter->enum_outputs(i, output) != kSOk) break;
    OutputDesc desc;
    EXPECT_EQ(output->get_desc(desc), kSOk);
    // A detached output keeps its place in the list under this mark, so positions can still be
    // compared.
    names.push_back(desc.attached ? desc.device_name : u"(detached)");
  }
  return names;
}

// A factory lists the outputs there were when it was made, each describing its monitor as it is
// now; a new factory lists the displays as they are.
TEST(SimFactory, ListsTheOutputsOfItsTimeWhoseDescriptionsStayCurrent) {
  test::ScopedRoot root(machine_with_source(640, 360));
  const auto graphics = sim_graphics(core::steady_clock());
  std::unique_ptr<Factory> before;
  ASSERT_EQ(graphics->create_factory1(before), kSOk);
  // Unplugs the source after `before` was made and ahead of `after`, so the two factories differ
  // by this one monitor.
  ASSERT_TRUE(sim::modify_machine([](sim::Machine& m) -> std::expected<void, sim::SimError> {
    for (sim::Monitor& monitor : m.monitors)
      if (monitor.name == kSource) monitor.plugged = false;
    return {};
  }));
  const std::vector<std::u16string> all = listed_outputs(*before);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), u"(detached)");
  std::unique_ptr<Factory> after;
  ASSERT_EQ(graphics->create_factory1(after), kSOk);
  // The new list is the old one without its last entry, in the same order. The check above that
  // `all` is not empty makes `end() - 1` valid.
  EXPECT_EQ(listed_outputs(*after), std::vector<std::u16string>(all.begin(), all.end() - 1));
}

// On a manual clock, so that the refreshes of the two displays set the pace and the time the
// machine's CPU takes does not (renderer_bench measures that).
class SimMirrorOfAnAnimatedMonitor : public SimMirror {
 protected:
  // The base constructor binds the clock by reference before members of this class would exist,
  // and the base destructor still joins the loop after they would be gone. A static function
  // holding a static clock avoids both.
  SimMirrorOfAnAnimatedMonitor() : SimMirror(1920, 1080, manual_clock()) {}
  static test::ManualClock& manual_clock() {
    static test::ManualClock clock;
    return clock;
  }
};

TEST_F(SimMirrorOfAnAnimatedMonitor, MirrorsSixtyFramesASecondOntoTheDesk) {
  set_knob(sim::desktop_knob(kSource, "animate_percent"), 100);
  start({.high_performance_sampling = true});
  ASSERT_EQ(first_notice(), FirstFrameNotice::presented());
  std::vector<std::uint32_t> rates;
  // Three manual seconds are 180 drawn frames: a loaded or instrumented build takes a while.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (rates.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex);
    // Rebuilt from the full list on each pass, so no rate is counted twice.
    rates.clear();
    for (const auto& n : events)
      if (auto* r = std::get_if<RendererNotice::FrameRate>(&n.value))
        rates.push_back(r->frames_per_second);
  }
  ASSERT_GE(rates.size(), 3u);
  // The first window starts with the first frame; the later ones are whole.
  for (std::size_t i = 1; i < rates.size(); ++i) {
    // One frame of slack to either side of 60, for a refresh that falls just across the edge of a
    // window.
    EXPECT_GE(rates[i], 59u);
    EXPECT_LE(rates[i], 61u);
  }
}

}  // namespace
}  // namespace vorn::gpu_renderer
