// The CPU sampling pipeline on a 3840x2160 desktop-like frame mirrored to 2560x1440, beside two
// floors: a plain copy of the frame's bytes and a pass shaped like a render (the source frame
// read once, the target frame written once). Pass --threads=N to set "all threads" (default:
// every hardware thread).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu_sampling/cpu_pipeline.h"
#include "sim/desktop_image.h"

namespace vorn::gpu_sampling {
namespace {

constexpr Size kSource{3840, 2160};
constexpr Size kTarget{2560, 1440};
std::size_t all_threads = RowPool::hardware_threads();

// The simulated machine's desktop image.
Bgra8Image desktop_frame() {
  Bgra8Image image(kSource);
  image.bytes() = sim::desktop_background(kSource.width, kSource.height).bgra;
  return image;
}

// Captured frames arrive in memory the caches have not seen; rendering or copying one frame
// again and again would instead measure each core's share of it staying in its cache. So
// iterations go round copies of the frame that together exceed every cache.
constexpr std::size_t kFrameCopies = 8;

const Bgra8Image& frame(std::size_t iteration = 0) {
  static const std::vector<Bgra8Image> copies(kFrameCopies, desktop_frame());
  return copies[iteration % kFrameCopies];
}

// The copy floor's destinations, which rotate like the frames: one destination copied to again
// and again stays in the caches and makes the floor about twice as fast as memory allows.
Bgra8Image& copy_destination(std::size_t iteration) {
  static std::vector<Bgra8Image> copies(kFrameCopies, Bgra8Image(kSource));
  return copies[iteration % kFrameCopies];
}

std::size_t threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? all_threads : static_cast<std::size_t>(state.range(0));
}

void set_frames(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = static_cast<double>(threads_of(state));
}

// The dirty region of frame `iteration`: 1214 x 683 source pixels (10% of the frame) in the text
// area, at one place (`moving` false) or moved every frame along a cycle of 16 places, so that
// nothing set up for one frame's region fits the next one's.
Region dirty_region(bool moving, std::size_t iteration) {
  const auto step = moving ? static_cast<std::int32_t>(iteration % 16) : 0;
  const std::int32_t left = 400 + step * 97;
  const std::int32_t top = 600 + step * 41;
  return {left, top, left + 1214, top + 683};
}

// range(0): threads (0 = all); range(1): 1 for quality mode; range(2): 0 for whole frames, 1 for
// a 10% dirty region in one place, 2 for one that moves every frame.
void BM_Render(benchmark::State& state) {
  RowPool pool(threads_of(state));
  CpuSamplingPipeline pipeline(state.range(1) == 0, pool);
  Bgra8Image target(kTarget);
  pipeline.render_regions(frame().view(), target.view(), std::nullopt);
  std::size_t iteration = 0;
  for (auto _ : state) {
    ++iteration;
    std::optional<RegionList> regions;
    if (state.range(2) != 0) regions = RegionList{dirty_region(state.range(2) == 2, iteration)};
    pipeline.render_regions(frame(iteration).view(), target.view(), regions);
    benchmark::DoNotOptimize(target.bytes().data());
  }
  set_frames(state);
}

// The copy floor: the source frame's bytes copied to a rotating destination, split over the
// same threads.
void BM_Copy(benchmark::State& state) {
  RowPool pool(threads_of(state));
  const std::size_t row_bytes = std::size_t(kSource.width) * 4;
  std::size_t iteration = 0;
  for (auto _ : state) {
    ++iteration;
    const Bgra8Image& source = frame(iteration);
    Bgra8Image& copy = copy_destination(iteration);
    pool.run(kSource.height, [&](std::int32_t begin, std::int32_t end) {
      std::memcpy(copy.view().row(begin), source.view().row(begin),
                  row_bytes * static_cast<std::size_t>(end - begin));
    });
    benchmark::DoNotOptimize(copy.bytes().data());
  }
  set_frames(state);
}

// The render-shaped floor: each band of target rows reads its band of source rows once (an OR
// over their words, which the compiler vectorises) and writes its target rows once, into the one
// target a render writes to.
void BM_ReadWrite(benchmark::State& state) {
  RowPool pool(threads_of(state));
  Bgra8Image target(kTarget);
  const std::size_t source_row_words = std::size_t(kSource.width) / 2;
  const std::size_t target_row_bytes = std::size_t(kTarget.width) * 4;
  std::size_t iteration = 0;
  for (auto _ : state) {
    const Bgra8Image& source = frame(++iteration);
    pool.run(kTarget.height, [&](std::int32_t begin, std::int32_t end) {
      const std::int32_t first = begin * kSource.height / kTarget.height;
      const std::int32_t last = end * kSource.height / kTarget.height;
      std::uint64_t bits = 0;
      for (std::int32_t y = first; y < last; ++y) {
        const std::uint8_t* row = source.view().row(y);
        for (std::size_t i = 0; i < source_row_words; ++i) {
          std::uint64_t word;
          std::memcpy(&word, row + i * 8, 8);
          bits |= word;
        }
      }
      std::memset(target.view().row(begin), static_cast<int>(bits & 0xff),
                  target_row_bytes * static_cast<std::size_t>(end - begin));
    });
    benchmark::DoNotOptimize(target.bytes().data());
  }
  set_frames(state);
}

BENCHMARK(BM_Copy)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadWrite)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Render)
    ->ArgNames({"threads", "quality", "dirty"})
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorn::gpu_sampling

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--threads=", 0) == 0) {
      vorn::gpu_sampling::all_threads = std::stoul(arg.substr(10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  vorn::gpu_sampling::frame();
  vorn::gpu_sampling::copy_destination(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
