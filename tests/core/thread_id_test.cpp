#include "core/thread_id.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn::core {
namespace {

TEST(RuntimeThreadId, StableWithinAThreadAndDistinctAcrossThreads) {
  const std::uint64_t mine = runtime_thread_id();
  EXPECT_EQ(runtime_thread_id(), mine);
  std::uint64_t other = 0;
  std::thread([&] { other = runtime_thread_id(); }).join();
  EXPECT_NE(other, mine);
  EXPECT_GE(other, 1u);
  EXPECT_EQ(debug_thread_id(12), "ThreadId(12)");
}

}  // namespace
}  // namespace vorn::core
