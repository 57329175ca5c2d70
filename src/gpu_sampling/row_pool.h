#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::gpu_sampling {

// A small pool of named threads ("vorn-sampling-N") that share the rows of one pass with the
// calling thread, which waits until every row is done. Runs from several threads take turns.
// Each thread works through a contiguous share of the rows, chunk by chunk, so that neighbouring
// rows (which read the same source rows) stay on one thread; a thread done with its share takes
// the last chunk of the share with the most rows left, which evens out rows of unequal cost.
class RowPool {
 public:
  // `threads` counts the calling thread; 1 means no workers (everything on the caller).
  explicit RowPool(std::size_t threads);
  ~RowPool();
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;

  std::size_t threads() const { return workers_.size() + 1; }

  // Calls work(begin, end) for consecutive chunks covering [0, rows). `work` must not throw.
  void run(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& work);

  // The machine's hardware threads, at least 1.
  static std::size_t hardware_threads();

 private:
  struct Share {
    std::int32_t next = 0;  // first row not handed out
    std::int32_t end = 0;
  };

  void worker_main(std::size_t index);
  void take_chunks(std::size_t index);
  // The next chunk for thread `index`, or an empty one when every row is handed out.
  std::pair<std::int32_t, std::int32_t> next_chunk(std::size_t index);

  std::mutex run_mutex_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::int32_t, std::int32_t)>* work_ = nullptr;
  std::int32_t chunk_ = 1;
  std::vector<Share> shares_;  // per thread, the caller's first (guarded by mutex_)
  std::size_t busy_ = 0;       // workers inside the current run
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Names the calling thread for debuggers and system tools (backend).
void set_current_thread_name(const char* name);

}  // namespace vorn::gpu_sampling
