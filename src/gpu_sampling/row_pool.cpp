#include "gpu_sampling/row_pool.h"

#include <algorithm>
#include <string>

namespace vorn::gpu_sampling {

RowPool::RowPool(std::size_t threads) {
  for (std::size_t i = 1; i < std::max<std::size_t>(threads, 1); ++i) {
    workers_.emplace_back([this, i] { worker_main(i); });
  }
}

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
  Share& own = shares_[index];
  if (own.next < own.end) {
    const std::int32_t begin = own.next;
    own.next = std::min(own.end, begin + chunk_);
    return {begin, own.next};
  }
  Share* richest = &own;
  for (Share& share : shares_) {
    if (share.end - share.next > richest->end - richest->next) richest = &share;
  }
  const std::int32_t end = richest->end;
  richest->end = std::max(richest->next, end - chunk_);
  return {richest->end, end};
}

void RowPool::take_chunks(std::size_t index) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto [begin, end] = next_chunk(index);
    if (begin == end) return;
    lock.unlock();
    (*work_)(begin, end);
    lock.lock();
  }
}

void RowPool::run(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& work) {
  if (rows <= 0) return;
  if (workers_.empty()) {
    work(0, rows);
    return;
  }
  const std::lock_guard run_lock(run_mutex_);
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    const auto count = static_cast<std::int32_t>(threads());
    chunk_ = std::max<std::int32_t>(1, rows / (count * 8));
    shares_.resize(threads());
    for (std::int32_t t = 0; t < count; ++t) {
      // 64-bit products: rows times threads may pass 2^31.
      shares_[t] = {static_cast<std::int32_t>(std::int64_t{rows} * t / count),
                    static_cast<std::int32_t>(std::int64_t{rows} * (t + 1) / count)};
    }
    busy_ = workers_.size();
    ++generation_;
  }
  wake_.notify_all();
  take_chunks(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  work_ = nullptr;
}

void RowPool::worker_main(std::size_t index) {
  set_current_thread_name(("vorn-sampling-" + std::to_string(index)).c_str());
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    take_chunks(index);
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = --busy_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace vorn::gpu_sampling
