// The frame loop (render_frame) on the simulated machine's graphics: a 3840x2160 virtual monitor
// mirrored into a 2560x1440 window over the desk display, the CPU sampling pipeline as the GPU.
// The frames are prepared beforehand (sim::prepare_frames) and go round eight copies, so they
// arrive cold and the simulated desktop's drawing is not measured; the swap chain does not wait
// for the display's refresh (swap_chain.no_refresh_wait). One iteration is one turn of the loop.
// Pass --threads=N to set "all threads" (default: every hardware thread).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "core/clock.h"
#include "gpu_renderer/capture_device.h"
#include "gpu_renderer/frame_loop.h"
#include "gpu_renderer/graphics_api_sim.h"
#include "gpu_sampling/row_pool.h"
#include "sim/desktop_duplication.h"
#include "sim/live_state.h"
#include "sim/windows.h"
#include "support/scoped_root.h"

namespace vorn::gpu_renderer {
namespace {

constexpr char kSource[] = "vorn-virtual-1";
constexpr Rect kSourceRect{5440, 0, 5440 + 3840, 2160};
constexpr Size kTarget{2560, 1440};
constexpr std::size_t kFrameCopies = 8;
// Turns before the timing starts: the first frame builds the source copy, and in quality mode
// the second one fills the cached frame that later dirty regions are drawn into.
constexpr int kWarmTurns = 2;
std::size_t all_threads = gpu_sampling::RowPool::hardware_threads();
sim::Hwnd window = 0;

sim::Machine machine_with_source() {
  sim::Machine machine = sim::default_machine();
  sim::Monitor m;
  m.name = kSource;
  m.gdi_device_name = "\\\\.\\DISPLAY3";
  m.modes = {{3840, 2160, 60, 1}};
  m.current = m.modes[0];
  m.x = kSourceRect.left;
  machine.monitors.push_back(m);
  return machine;
}

void set_knob(const std::string& name, std::int64_t value) {
  (void)sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    m.knobs[name] = value;
    return {};
  });
}

std::int64_t plain_proc(sim::Hwnd hwnd, std::uint32_t message, std::uint64_t wparam,
                        std::int64_t lparam) {
  return sim::def_window_proc(hwnd, message, wparam, lparam);
}

// 1214 x 683 pixels, 10% of the frame, in the text area (as in gpu_sampling_bench).
const std::vector<sim::Rect> kDirty{{400, 600, 400 + 1214, 600 + 683}};

const std::vector<sim::Image>& frames() {
  static const std::vector<sim::Image> copies(kFrameCopies, sim::desktop_background(3840, 2160));
  return copies;
}

// The timing of one run: the benchmark's iterations advance at each acquire after the warm-up,
// and the stop flag ends the loop once they are done. Latency runs from an acquire that hands a
// new image to the present after it.
struct Turns {
  benchmark::State& state;
  std::atomic<bool> stop{false};
  int turns = 0;
  std::optional<core::TimePoint> acquired;
  std::vector<double> latency_ms;
};

class TimedDuplication final : public Duplication {
 public:
  TimedDuplication(Duplication& inner, Turns& turns) : inner_(inner), turns_(turns) {}
  DuplicationDesc desc() override { return inner_.desc(); }
  HResult acquire_next_frame(std::uint32_t timeout_ms, FrameInfo& info,
                             std::unique_ptr<Resource>& resource) override {
    if (turns_.turns++ >= kWarmTurns && !turns_.state.KeepRunning()) {
      turns_.stop = true;
      return kDxgiErrorWaitTimeout;
    }
    const HResult result = inner_.acquire_next_frame(timeout_ms, info, resource);
    if (result == kSOk && info.last_present_time != 0) turns_.acquired = core::steady_clock().now();
    return result;
  }
  HResult release_frame() override { return inner_.release_frame(); }
  HResult frame_move_rects(std::uint32_t buffer_bytes, MoveRect* buffer,
                           std::uint32_t& required_bytes) override {
    return inner_.frame_move_rects(buffer_bytes, buffer, required_bytes);
  }
  HResult frame_dirty_rects(std::uint32_t buffer_bytes, Region* buffer,
                            std::uint32_t& required_bytes) override {
    return inner_.frame_dirty_rects(buffer_bytes, buffer, required_bytes);
  }

 private:
  Duplication& inner_;
  Turns& turns_;
};

class TimedSwapChain final : public SwapChain {
 public:
  TimedSwapChain(std::unique_ptr<SwapChain> inner, Turns& turns)
      : inner_(std::move(inner)), turns_(turns) {}
  HResult present(std::uint32_t sync_interval, std::uint32_t flags) override {
    const HResult result = inner_->present(sync_interval, flags);
    if (turns_.acquired && turns_.turns > kWarmTurns) {
      const auto latency = core::steady_clock().now() - *turns_.acquired;
      turns_.latency_ms.push_back(std::chrono::duration<double, std::milli>(latency).count());
    }
    turns_.acquired.reset();
    return result;
  }
  HResult get_buffer(std::uint32_t index, std::unique_ptr<Texture>& buffer) override {
    return inner_->get_buffer(index, buffer);
  }

 private:
  std::unique_ptr<SwapChain> inner_;
  Turns& turns_;
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

std::size_t threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? all_threads : static_cast<std::size_t>(state.range(0));
}

void set_rate(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = static_cast<double>(threads_of(state));
}

enum Content { kFullFrame = 0, kDirtyTenth = 1 };
enum Path { kDirectView = 0, kSourceCopy = 1 };

// range(0): threads (0 = all); range(1): 1 for quality mode; range(2): Content; range(3): Path
// in high-performance mode (the source copy through an acquired texture that is not
// shader-readable; quality mode always copies).
void BM_RenderFrame(benchmark::State& state) {
  const bool high_performance = state.range(1) == 0;
  const bool readable = high_performance && state.range(3) == kDirectView;
  set_knob("gpu.threads", static_cast<std::int64_t>(threads_of(state)));
  set_knob(sim::desktop_knob(kSource, "shader_readable"), readable ? 1 : 0);
  auto prepared = std::make_shared<sim::PreparedFrames>();
  prepared->images = frames();
  if (state.range(2) == kDirtyTenth) prepared->dirty = kDirty;
  sim::prepare_frames(kSource, std::move(prepared));

  core::Clock& clock = core::steady_clock();
  const auto graphics = sim_graphics(clock);
  auto found = find_output_for_source(*graphics, kSourceRect);
  if (!found) {
    state.SkipWithError(found.error().to_display().c_str());
    return;
  }
  auto device = create_render_device(*found->adapter);
  if (!device) {
    state.SkipWithError(device.error().to_display().c_str());
    return;
  }
  DrawState s;
  s.target = kTarget;
  s.refresh_millihz = 59951;
  s.high_performance = high_performance;
  s.device = std::move(device->device);
  s.context = std::move(device->context);
  Turns turns{state, {}, 0, std::nullopt, {}};
  std::unique_ptr<Duplication> duplication;
  std::unique_ptr<SwapChainFactory> factory;
  std::unique_ptr<SwapChain> chain;
  SwapChainDesc desc;
  desc.width = kTarget.width;
  desc.height = kTarget.height;
  if (failed(found->output->duplicate_output(*s.device, duplication)) ||
      failed(found->adapter->parent_factory2(factory)) ||
      failed(factory->create_swap_chain_for_hwnd(*s.device, window, desc, chain))) {
    state.SkipWithError("the simulated duplication or swap chain could not be made");
    return;
  }
  s.swap_chain = std::make_unique<TimedSwapChain>(std::move(chain), turns);
  (void)s.swap_chain->get_buffer(0, s.back_buffer);
  (void)s.device->create_target_view(*s.back_buffer, s.back_buffer_view);
  FirstFrameTrace trace(clock, window);
  auto pipeline = s.device->create_pipeline(*s.context, high_performance);
  if (!pipeline) {
    state.SkipWithError(pipeline.error().to_display().c_str());
    return;
  }
  s.pipeline = std::move(*pipeline);
  if (!high_performance) s.cached_frame = *TextureTarget::create(trace, *s.device, 2560, 1440);

  auto [first_sender, first_receiver] = core::make_channel<renderer_host::FirstFrameNotice>();
  renderer_host::FirstFrameState first_frame{std::nullopt, 0, true, std::move(first_sender),
                                             window};
  const EventSink sink = [](renderer_host::RendererNotice) {};
  TimedDuplication timed(*duplication, turns);
  const auto ended =
      render_frame(FrameLoopInputs{s, timed, turns.stop, false, false, first_frame, sink, trace});
  sim::prepare_frames(kSource, nullptr);
  if (!ended) {
    state.SkipWithError(ended.error().to_display().c_str());
    return;
  }
  set_rate(state);
  state.counters["latency_median_ms"] = percentile(turns.latency_ms, 0.5);
  state.counters["latency_p99_ms"] = percentile(turns.latency_ms, 0.99);
}

// The copy floor: the frame's bytes copied to a rotating destination, split over the same
// threads.
void BM_Copy(benchmark::State& state) {
  gpu_sampling::RowPool pool(threads_of(state));
  static std::vector<sim::Image> destinations(kFrameCopies, sim::Image(3840, 2160));
  std::size_t iteration = 0;
  for (auto _ : state) {
    const sim::Image& source = frames()[++iteration % kFrameCopies];
    sim::Image& copy = destinations[iteration % kFrameCopies];
    pool.run(source.height, [&](std::int32_t begin, std::int32_t end) {
      std::memcpy(
          copy.row(begin), source.row(begin),
          static_cast<std::size_t>(source.stride()) * static_cast<std::size_t>(end - begin));
    });
    benchmark::DoNotOptimize(copy.bgra.data());
  }
  set_rate(state);
}

BENCHMARK(BM_Copy)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// High-performance mode: direct view and source copy, whole frames and a 10% dirty region.
// Two seconds a run for the latency percentiles.
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"threads", "quality", "dirty", "copy"})
    ->ArgsProduct({{1, 0}, {0}, {kFullFrame, kDirtyTenth}, {kDirectView, kSourceCopy}})
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Quality mode, which always draws from the source copy. Two seconds a run, so that the
// percentiles of its slow frames rest on more than a handful of turns.
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"threads", "quality", "dirty", "copy"})
    ->ArgsProduct({{1, 0}, {1}, {kFullFrame, kDirtyTenth}, {kSourceCopy}})
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorn::gpu_renderer

int main(int argc, char** argv) {
  using namespace vorn;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--threads=", 0) == 0) {
      gpu_renderer::all_threads = std::stoul(arg.substr(10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  test::ScopedRoot root(gpu_renderer::machine_with_source());
  gpu_renderer::set_knob("swap_chain.no_refresh_wait", 1);
  if (!sim::register_class("RendererBench", gpu_renderer::plain_proc)) return 1;
  gpu_renderer::window = sim::create_window({.ex_style = 0,
                                             .class_name = "RendererBench",
                                             .title = "",
                                             .style = sim::win32::kWsVisible,
                                             .x = 0,
                                             .y = 0,
                                             .width = gpu_renderer::kTarget.width,
                                             .height = gpu_renderer::kTarget.height,
                                             .parent = 0})
                             .value_or(0);
  if (gpu_renderer::window == 0) return 1;
  gpu_renderer::frames();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)sim::destroy_window(gpu_renderer::window);
  (void)sim::unregister_class("RendererBench");
  return 0;
}
