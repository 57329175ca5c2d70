#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::gpu_sampling {

// A small pool of named threads ("vorn-sampling-N") that share the rows of one pass with the
// calling thread, which waits until every row is done. Runs from several threads take turns.
// Each thread works through a contiguous share of the rows, a few at a time, so that neighbouring
// rows (which read the same source rows) stay on one thread; a thread done with its share takes
// the back half of what is left of the fullest share, which evens out rows of unequal cost.
// The rows of one render come as several runs in quick succession (one per region and pass),
// and waking a sleeping thread costs more than the gap between them: so threads spin briefly
// (tens of microseconds) for the next run, or for the end of this one, before they block.
// The threads start at the first run: a renderer that only copies frames never needs them, and
// starting them costs more than the rest of its start.
class RowPool {
 public:
  // `threads` counts the calling thread; 1 means no workers (everything on the caller).
  explicit RowPool(std::size_t threads);
  ~RowPool();
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;

  std::size_t threads() const { return threads_; }

  // Calls work(begin, end) for consecutive chunks covering [0, rows). `work` must not throw.
  void run(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& work);

  // The machine's hardware threads, at least 1.
  static std::size_t hardware_threads();

 private:
  void worker_main(std::size_t index);
  void take_chunks(std::size_t index);
  // The next chunk for thread `index`, or an empty one when every row is handed out.
  std::pair<std::int32_t, std::int32_t> next_chunk(std::size_t index);

  const std::size_t threads_;
  std::mutex run_mutex_;  // one run at a time; guards the start of the workers
  // Sleeping and waking; the state below is set by the caller before it publishes a run
  // (generation_), so threads that see the new generation need no lock to read it.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::int32_t, std::int32_t)>* work_ = nullptr;
  std::int32_t chunk_ = 1;
  // Per thread (the caller's first), the rows of its share not handed out yet: the first in
  // the low 32 bits, the end in the high ones, so that its owner taking from the front and
  // others taking from the back agree through one compare-and-swap.
  std::unique_ptr<std::atomic<std::uint64_t>[]> shares_;
  std::atomic<std::size_t> busy_{0};  // workers inside the current run
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace vorn::gpu_sampling
