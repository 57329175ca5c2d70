/*
 * Checks that a thread's number stays the same within the thread, differs between threads, and can
 * be reserved beforehand for a thread that then adopts it.
 */
#include "core/thread_id.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn::core {
namespace {

TEST(RuntimeThreadId, StableWithinAThreadAndDistinctAcrossThreads) {
  const std::uint64_t mine = runtime_thread_id();
  EXPECT_EQ(runtime_thread_id(), mine);
  std::uint64_t other = 0;
  // The join comes before `other` is read, so the two threads never touch it at once.
  std::thread([&] { other = runtime_thread_id(); }).join();
  EXPECT_NE(other, mine);
  EXPECT_GE(other, 1u);
  EXPECT_EQ(debug_thread_id(12), "ThreadId(12)");
}

TEST(RuntimeThreadId, AReservedNumberIsTheStartedThreadsAndNoOtherThreadGetsIt) {
  const std::uint64_t reserved = reserve_runtime_thread_id();
  std::uint64_t started = 0;
  std::thread([&] {
    adopt_runtime_thread_id(reserved);
    started = runtime_thread_id();
  }).join();
  EXPECT_EQ(started, reserved);
  std::uint64_t next = 0;
  std::thread([&] { next = runtime_thread_id(); }).join();
  EXPECT_GT(next, reserved);
  EXPECT_NE(runtime_thread_id(), reserved);
}

}  // namespace
}  // namespace vorn::core
