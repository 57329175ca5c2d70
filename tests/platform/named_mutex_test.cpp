#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vorn::platform {
namespace {

TEST(NamedMutex, ThreadsOfOneProcessExcludeEachOther) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto mutex = NamedMutex::create_or_open("Local\\VORNPlatformTest-v1");
        if (!mutex) {
          ++failures;
          return;
        }
        auto guard = std::move(*mutex).acquire();
        if (!guard) {
          ++failures;
          return;
        }
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(NamedMutex, ReleasedGuardLetsTheNextOwnerIn) {
  auto first = NamedMutex::create_or_open("Local\\VORNPlatformTest-v2");
  ASSERT_TRUE(first.has_value());
  auto guard = std::move(*first).acquire();
  ASSERT_TRUE(guard.has_value());
  { auto dropped = std::move(*guard); }
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    auto second = NamedMutex::create_or_open("Local\\VORNPlatformTest-v2");
    acquired = second && std::move(*second).acquire().has_value();
  });
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(NamedMutex, ExistsExactlyWhileSomeHandleIsOpen) {
  constexpr std::string_view kName = "Local\\VORNPlatformTest-v3";
  EXPECT_EQ(NamedMutex::exists(kName), false);
  {
    auto held = NamedMutex::create_or_open(kName);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(NamedMutex::exists(kName), true);
  }
  EXPECT_EQ(NamedMutex::exists(kName), false);
}

TEST(NamedMutex, CreatingOwnedTakesOnlyAMutexThatDoesNotExist) {
  constexpr std::string_view kName = "Local\\VORNPlatformTest-v4";
  auto first = NamedMutex::create_owned(kName);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  auto second = NamedMutex::create_owned(kName);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  first->reset();
  auto third = NamedMutex::create_owned(kName);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->has_value());
}

TEST(SessionObjectSddl, GrantsUserSystemAndAdministratorsWithAMediumLabel) {
  EXPECT_EQ(session_object_sddl("S-1-5-21-1-2-3-1001"),
            "D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;BA)S:(ML;;NW;;;ME)");
}

}  // namespace
}  // namespace vorn::platform
