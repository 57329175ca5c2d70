/*
 * Tests that a named mutex lets one owner in at a time, among threads and among processes, and
 * that its name lasts as long as a handle to it. A guard stands for ownership and gives it up when
 * destroyed. The cross-process tests start a helper program and steer it through its pipes: a line
 * it prints shows how far it has come, and closing its input tells it to go on. Outcomes in
 * threads are gathered in atomics and checked by the main thread.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/object_scope.h"
#include "support/thread_state.h"

namespace vorn::platform {
namespace {

using namespace std::chrono_literals;
using vorn::test::ChildProcess;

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
  // Opened in every case, also the fresh one, so the mutex stays in existence between rounds while
  // the threads' own handles come and go.
  auto kept = NamedMutex::create_or_open(kName);
  ASSERT_TRUE(kept.has_value());
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  // Gives a guard that owns the mutex, or nullopt on a failure. lock() leaves the kept handle
  // usable by the others, while acquire() consumes the fresh one, whose variable ends with this
  // call although the guard lives on.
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
    // In the mixed case threads 0 and 2 share the kept handle and threads 1 and 3 open their own.
    const bool use_kept = handles == Handles::Kept || (handles == Handles::Mixed && t % 2 == 0);
    // use_kept is captured by copy because it ends with the loop pass while the thread still runs.
    threads.emplace_back([&, use_kept] {
      for (int i = 0; i < kRounds; ++i) {
        auto guard = take(use_kept);
        if (!guard) {
          ++failures;
          return;
        }
        // fetch_add returns the value before the addition: 0 for a thread that is alone, 1 when
        // another is still inside, which counts as an overlap.
        if (inside.fetch_add(1) != 0) ++overlaps;
        // Offers the processor to another thread while the mutex is held, which makes a broken
        // exclusion more likely to show.
        std::this_thread::yield();
        // Must come before the guard ends with this pass; if it came after, the next owner could
        // see the old count and report an overlap that never was.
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
  // The guard variable is still in scope here but was moved from; ownership ended with the block
  // above.
  std::atomic<bool> acquired{false};
  // Another thread has to try, because a Windows mutex lets its owning thread take it again and
  // would prove nothing.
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
  // The name is taken, so the caller gets an empty optional and no error, even though the owner is
  // this same thread.
  EXPECT_FALSE(second->has_value());
  // Dropping the owned mutex closes its last handle, so the name is free for the third call.
  first->reset();
  auto third = NamedMutex::create_owned(kName);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->has_value());
}

// Every test starts from a mutex that no one has made yet.
class OtherProcess {
 protected:
  static std::filesystem::path child() {
    return ChildProcess::beside_this_test("named_mutex_child");
  }
  // Declared before name_, which is built from it: members are initialised in the order of
  // declaration.
  vorn::test::ObjectScope scope_;
  const std::string name_ = scope_.name("VORNPlatformTest");
};

// How the owner in the other process lets go: by releasing, or by being killed while it holds.
struct OwnerEnd {
  const char* name;
  // Runs on the test's thread while another thread is blocked on the mutex.
  std::function<void(ChildProcess&)> end;
};

void PrintTo(const OwnerEnd& c, std::ostream* os) { *os << c.name; }

// OtherProcess is no gtest fixture itself, which lets it be joined with a parameterised base here
// and a plain one further down.
class AnOwnerInAnotherProcess : public OtherProcess, public testing::TestWithParam<OwnerEnd> {};

TEST_P(AnOwnerInAnotherProcess, KeepsThisOneWaitingUntilItLetsGo) {
  auto holder = ChildProcess::start(child(), {"hold", name_});
  ASSERT_TRUE(holder);
  // The helper prints this after it has the mutex, so from here on it is surely the owner.
  ASSERT_EQ(holder->read_line(), "locked");
  auto owned = NamedMutex::create_owned(name_);
  ASSERT_TRUE(owned.has_value());
  EXPECT_FALSE(owned->has_value());

  auto mutex = NamedMutex::create_or_open(name_);
  ASSERT_TRUE(mutex.has_value());
  // 0 stands for a thread that has not yet published its id.
  std::atomic<std::uint64_t> waiter{0};
  std::atomic<bool> acquired{false};
  std::atomic<bool> returned{false};
  std::thread waiting([&] {
    waiter = vorn::test::current_thread_id();
    acquired = mutex->lock().has_value();
    returned = true;
  });
  ASSERT_TRUE(vorn::test::eventually([&] { return waiter.load() != 0; }));
  // The thread has to be seen asleep before the owner lets go; otherwise it might reach the mutex
  // late and find it free without having waited.
  EXPECT_TRUE(vorn::test::eventually_asleep(waiter.load()));
  EXPECT_FALSE(returned.load());

  GetParam().end(*holder);
  // Polls with a limit first, since a join on a thread that stays blocked would hang the test.
  if (!vorn::test::eventually([&] { return returned.load(); })) {
    waiting.detach();  // still blocked: the failure below ends the test
    FAIL() << "the mutex did not come to the waiting thread";
  }
  waiting.join();
  EXPECT_TRUE(acquired.load());
}

INSTANTIATE_TEST_SUITE_P(Ends, AnOwnerInAnotherProcess,
                         testing::Values(OwnerEnd{"released",
                                                  [](ChildProcess& holder) {
                                                    // The end of its input is what the helper waits for
                                                    // before it releases.
                                                    holder.close_input();
                                                    EXPECT_EQ(holder.read_line(), "released");
                                                    EXPECT_EQ(holder.wait(10s), 0);
                                                  }},
                                         OwnerEnd{"killed",
                                                  [](ChildProcess& holder) {
                                                    holder.kill();
                                                    EXPECT_NE(holder.wait(10s), -1);
                                                  }}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

class OpenersAtOnce : public OtherProcess, public testing::Test {};

// The processes make the mutex at the same moment and count under it in a file: one mutex made
// twice, or used before it is made, lets two of them in together and loses counts.
TEST_F(OpenersAtOnce, ShareOneMutex) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 200;
  // No mutex has been made under this root yet, and the helpers' file streams do not create
  // folders.
  std::filesystem::create_directories(scope_.root());
  // The file need not exist: a helper that cannot read it keeps its starting value of 0 and writes
  // 1.
  const std::filesystem::path counter = scope_.root() / "counter.txt";
  std::vector<ChildProcess> children;
  for (int p = 0; p < kProcesses; ++p) {
    auto child_process =
        ChildProcess::start(child(), {"count", name_, counter.string(), std::to_string(kRounds)});
    ASSERT_TRUE(child_process);
    // Once it is ready a helper blocks on its input, so all four stand at the same point before
    // the first is let go.
    ASSERT_EQ(child_process->read_line(), "ready");
    children.push_back(std::move(*child_process));
  }
  // The helpers open the mutex after their input ends, so none may have made it by now.
  EXPECT_EQ(NamedMutex::exists(name_), false);
  // All inputs are closed before any helper is waited for; in one shared loop they would run one
  // after another and never compete.
  for (auto& c : children) c.close_input();
  for (auto& c : children) {
    EXPECT_EQ(c.read_line(), "done");
    EXPECT_EQ(c.wait(60s), 0);
  }
  long value = 0;
  std::ifstream(counter) >> value;
  // 4 helpers with 200 rounds each make 800. Two that read the same number would both write the
  // same successor, and the total would fall short.
  EXPECT_EQ(value, kProcesses * kRounds);
}

TEST(SessionObjectSddl, GrantsUserSystemAndAdministratorsWithAMediumLabel) {
  // Three entries grant full access, to the given user, the system and the administrators. The P
  // keeps inherited entries out, and the label bars writes from processes below medium integrity.
  EXPECT_EQ(session_object_sddl("S-1-5-21-1-2-3-1001"),
            "D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;BA)S:(ML;;NW;;;ME)");
}

}  // namespace
}  // namespace vorn::platform
