#include "gpu_sampling/row_pool.h"

#include <algorithm>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "platform/thread_name.h"

namespace vorn::gpu_sampling {
namespace {

// Spins for a bounded count of CPU pause hints (tens of microseconds) until done() holds.
template <class Done>
void spin_until(Done done) {
  constexpr int kSpins = 2000;
  for (int i = 0; i < kSpins && !done(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
  }
}

std::uint64_t pack(std::int32_t next, std::int32_t end) {
  return std::uint64_t{static_cast<std::uint32_t>(end)} << 32 | static_cast<std::uint32_t>(next);
}
std::int32_t next_of(std::uint64_t share) { return static_cast<std::int32_t>(share & 0xFFFFFFFFu); }
std::int32_t end_of(std::uint64_t share) { return static_cast<std::int32_t>(share >> 32); }

}  // namespace

RowPool::RowPool(std::size_t threads)
    : threads_(std::max<std::size_t>(threads, 1)),
      shares_(std::make_unique<std::atomic<std::uint64_t>[]>(threads_)) {}

RowPool::~RowPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::size_t RowPool::hardware_threads() {
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

std::pair<std::int32_t, std::int32_t> RowPool::next_chunk(std::size_t index) {
  std::atomic<std::uint64_t>& own = shares_[index];
  std::uint64_t share = own.load(std::memory_order_relaxed);
  while (next_of(share) < end_of(share)) {
    const std::int32_t begin = next_of(share);
    const std::int32_t end = std::min(end_of(share), begin + chunk_);
    if (own.compare_exchange_weak(share, pack(end, end_of(share)), std::memory_order_relaxed)) {
      return {begin, end};
    }
  }
  for (;;) {
    std::size_t richest = 0;
    std::uint64_t most = 0;
    std::int32_t most_left = 0;
    for (std::size_t t = 0; t < threads(); ++t) {
      const std::uint64_t other = shares_[t].load(std::memory_order_relaxed);
      if (end_of(other) - next_of(other) > most_left) {
        richest = t;
        most = other;
        most_left = end_of(other) - next_of(other);
      }
    }
    if (most_left == 0) return {0, 0};
    const std::int32_t end = end_of(most);
    // The back half: the owner keeps the rows next to the ones it has drawn, the taker gets
    // a run of neighbours, and the shares left even out geometrically.
    const std::int32_t begin = end - (most_left + 1) / 2;
    if (shares_[richest].compare_exchange_weak(most, pack(next_of(most), begin),
                                               std::memory_order_relaxed)) {
      return {begin, end};
    }
  }
}

void RowPool::take_chunks(std::size_t index) {
  for (;;) {
    const auto [begin, end] = next_chunk(index);
    if (begin == end) return;
    (*work_)(begin, end);
  }
}

void RowPool::run(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& work) {
  if (rows <= 0) return;
  if (threads_ == 1) {
    work(0, rows);
    return;
  }
  const std::lock_guard run_lock(run_mutex_);
  if (workers_.empty()) {
    workers_.reserve(threads_ - 1);
    for (std::size_t i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { worker_main(i); });
  }
  work_ = &work;
  const auto count = static_cast<std::int32_t>(threads());
  // Small chunks: an owner's chunks are neighbours anyway, and what it has not taken yet is
  // what the others can take from it at the end.
  chunk_ = std::max<std::int32_t>(1, rows / (count * 32));
  for (std::int32_t t = 0; t < count; ++t) {
    // 64-bit products: rows times threads may pass 2^31.
    shares_[static_cast<std::size_t>(t)].store(
        pack(static_cast<std::int32_t>(std::int64_t{rows} * t / count),
             static_cast<std::int32_t>(std::int64_t{rows} * (t + 1) / count)),
        std::memory_order_relaxed);
  }
  busy_.store(workers_.size(), std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    generation_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
  take_chunks(0);
  spin_until([this] { return busy_.load(std::memory_order_acquire) == 0; });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_.load(std::memory_order_acquire) == 0; });
  work_ = nullptr;
}

void RowPool::worker_main(std::size_t index) {
  platform::set_current_thread_name("vorn-sampling-" + std::to_string(index));
  std::uint64_t seen = 0;
  auto published = [&] {
    return stopping_.load(std::memory_order_acquire) ||
           generation_.load(std::memory_order_acquire) != seen;
  };
  for (;;) {
    spin_until(published);
    if (!published()) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, published);
    }
    if (stopping_.load(std::memory_order_acquire)) return;
    seen = generation_.load(std::memory_order_acquire);
    take_chunks(index);
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Under the lock, so that the caller cannot miss it between its test and its wait.
      std::lock_guard lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace vorn::gpu_sampling
