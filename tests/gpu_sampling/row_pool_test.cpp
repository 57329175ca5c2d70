#include "gpu_sampling/row_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/eventually.h"

namespace vorn::gpu_sampling {
namespace {

// Every row is handed out exactly once, in chunks inside [0, rows), whatever the row count
// against the thread count, and when some rows cost far more than others (so that threads run
// out of their own share and take from others).
TEST(RowPool, HandsOutEveryRowExactlyOnce) {
  for (std::size_t threads : {2, 3, 8}) {
    RowPool pool(threads);
    for (std::int32_t rows : {1, 2, 7, 64, 1001}) {
      std::vector<std::atomic<int>> visits(static_cast<std::size_t>(rows));
      std::atomic<bool> outside{false};
      pool.run(rows, [&](std::int32_t begin, std::int32_t end) {
        if (begin < 0 || end > rows || begin >= end) outside = true;
        for (std::int32_t y = begin; y < std::min(end, rows); ++y) {
          if (y % 97 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ++visits[static_cast<std::size_t>(y)];
        }
      });
      EXPECT_FALSE(outside) << threads << " threads, " << rows << " rows";
      for (std::int32_t y = 0; y < rows; ++y) {
        ASSERT_EQ(visits[static_cast<std::size_t>(y)], 1)
            << "row " << y << " of " << rows << " with " << threads << " threads";
      }
    }
  }
}

// A thread held up in its share does not hold up the run: the others take its rows.
TEST(RowPool, IdleThreadsTakeRowsFromABusyOne) {
  RowPool pool(4);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> rows_on_caller{0};
  std::atomic<bool> taken_from_caller{false};
  bool caller_held = false;
  pool.run(400, [&](std::int32_t begin, std::int32_t end) {
    if (std::this_thread::get_id() != caller) {
      if (begin < 100) taken_from_caller = true;
      return;
    }
    // The caller's share is the first 100 rows; it is held in its first chunk until a worker,
    // done with its own share, has taken rows of the caller's.
    if (!caller_held) {
      caller_held = true;
      (void)vorn::test::eventually([&] { return taken_from_caller.load(); });
    }
    rows_on_caller += end - begin;
  });
  EXPECT_TRUE(taken_from_caller) << "no worker took rows of the held caller's share within 10 s";
  EXPECT_LT(rows_on_caller, 100);
}

}  // namespace
}  // namespace vorn::gpu_sampling
