#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace vorn::platform {
namespace {

// How the threads take the mutex: a fresh handle each time, one kept handle shared by all, or
// half of the threads each way.
enum class Handles { Fresh, Kept, Mixed };

struct ExclusionCase {
  const char* name;
  Handles handles;
};

void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << c.name; }

class ThreadsOfOneProcess : public testing::TestWithParam<ExclusionCase> {};

TEST_P(ThreadsOfOneProcess, ExcludeEachOther) {
  constexpr std::string_view kName = "Local\\VORNPlatformTest-v1";
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  auto kept = NamedMutex::create_or_open(kName);
  ASSERT_TRUE(kept.has_value());
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  const auto take = [&](bool use_kept) -> std::optional<NamedMutexGuard> {
    if (use_kept) {
      auto guard = kept->lock();
      if (!guard) return std::nullopt;
      return std::move(*guard);
    }
    auto mutex = NamedMutex::create_or_open(kName);
    if (!mutex) return std::nullopt;
    auto guard = std::move(*mutex).acquire();
    if (!guard) return std::nullopt;
    return std::move(*guard);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    const Handles handles = GetParam().handles;
    const bool use_kept = handles == Handles::Kept || (handles == Handles::Mixed && t % 2 == 0);
    threads.emplace_back([&, use_kept] {
      for (int i = 0; i < kRounds; ++i) {
        auto guard = take(use_kept);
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

INSTANTIATE_TEST_SUITE_P(Handles, ThreadsOfOneProcess,
                         testing::Values(ExclusionCase{"fresh", Handles::Fresh},
                                         ExclusionCase{"kept", Handles::Kept},
                                         ExclusionCase{"kept_and_fresh", Handles::Mixed}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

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
