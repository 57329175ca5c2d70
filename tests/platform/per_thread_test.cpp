#include "platform/per_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace vorn::platform {
namespace {

std::atomic<int> deleted{0};
std::atomic<int> deleted_intact{0};

// Owns memory like the sampling caches; its destructor checks what it still holds.
struct Scratch {
  std::vector<float> values;
  ~Scratch() {
    ++deleted;
    if (values.size() == 20000 && values[19999] == 2.0f) ++deleted_intact;
  }
};

TEST(PerThread, EachThreadHasItsOwnValueDeletedIntactAsTheThreadEnds) {
  static PerThread<Scratch> scratch;
  deleted = 0;
  deleted_intact = 0;
  // Other threads allocate all the while, so memory given back too early is soon written over.
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int i = 0; i < 2; ++i) {
    churn.emplace_back([&] {
      while (!stop) {
        for (std::size_t k = 1; k < 64; ++k) {
          std::vector<char> block(k * 8);
          std::memset(block.data(), 0x5a, block.size());
        }
      }
    });
  }
  constexpr int kRounds = 40;
  constexpr int kThreads = 8;
  std::atomic<int> own_values{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> users;
    for (int t = 0; t < kThreads; ++t) {
      users.emplace_back([&] {
        Scratch& mine = scratch.get();
        if (mine.values.empty()) ++own_values;  // made fresh for this thread
        mine.values.assign(20000, 2.0f);
        EXPECT_EQ(&scratch.get(), &mine);
      });
    }
    for (std::thread& user : users) user.join();
  }
  stop = true;
  for (std::thread& t : churn) t.join();
  EXPECT_EQ(own_values.load(), kRounds * kThreads);
  EXPECT_EQ(deleted.load(), kRounds * kThreads);
  EXPECT_EQ(deleted_intact.load(), kRounds * kThreads);
}

}  // namespace
}  // namespace vorn::platform
