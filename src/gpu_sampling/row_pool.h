#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::gpu_sampling {

// A small pool of named threads ("vorn-sampling-N") that share the rows of one pass with the
// calling thread, which waits until every row is done. Runs from several threads take turns.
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
  void worker_main(std::size_t index);
  void take_chunks();

  std::mutex run_mutex_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::int32_t, std::int32_t)>* work_ = nullptr;
  std::int32_t rows_ = 0;
  std::int32_t chunk_ = 1;
  std::int32_t next_ = 0;  // next row to hand out (guarded by mutex_)
  std::size_t busy_ = 0;   // workers inside the current run
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Names the calling thread for debuggers and system tools (backend).
void set_current_thread_name(const char* name);

}  // namespace vorn::gpu_sampling
