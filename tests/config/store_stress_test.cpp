/*
 * Puts one store under contention from several processes. The first test lets helper processes
 * change the same profile while this process reads without the lock, then compares the final
 * revision with the number of changes. The second has a helper hold the lock, shows that a writer
 * thread waits for it, and kills the helper to let the writer go on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "config/profile_operations.h"
#include "platform/file_replace.h"
#include "platform/process_info.h"
#include "platform/read_file.h"
#include "store_fixture.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/thread_state.h"

namespace vorn::config {
namespace {

using namespace std::chrono_literals;
using vorn::test::ChildProcess;

constexpr int kProcesses = 4;
constexpr int kChangesEach = 40;
// The children end within seconds; a hang fails the test instead of stalling the run.
constexpr auto kTimeLimit = 60s;

// Looks beside the running test executable, so the test does not depend on the current folder.
std::filesystem::path helper_program() {
  return platform::path_from_utf8(platform::executable_path().value_or("")).parent_path() /
         VORN_STORE_STRESS_HELPER;
}

TEST(StoreStress, ConcurrentProcessesLoseNoChangeAndReadersOnlySeeWholeStores) {
  test::StoreFolder folder;
  vorn::test::ScopedEnv sim_root("VORN_SIM_ROOT",
                                 platform::path_to_utf8(folder.data().parent_path() / "sim"));
  // Creates the store at revision 1 before any child starts. Both last_revision and the final
  // count build on that.
  auto created = list_profiles(folder.paths());
  ASSERT_TRUE(created.has_value()) << created.error().message;

  std::vector<ChildProcess> children;
  for (int i = 0; i < kProcesses; ++i) {
    auto child = ChildProcess::start_with_output(
        helper_program(),
        std::vector<std::string>{platform::path_to_utf8(folder.data()),
                                 std::to_string(kChangesEach)},
        folder.data() / ("child" + std::to_string(i) + ".txt"));
    ASSERT_TRUE(child);
    children.push_back(std::move(*child));
  }

  // Read the store without the lock while the children write: every read is a whole store, and
  // the revision never goes back.
  int reads = 0;
  std::uint64_t last_revision = 1;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  std::vector<int> exit_codes(kProcesses, -1);
  bool running = true;
  while (running && std::chrono::steady_clock::now() < deadline) {
    running = false;
    for (int i = 0; i < kProcesses; ++i) {
      // -1 marks a child that has not ended, and a child is asked again only while it has that
      // mark. The pass that sees the last child end still goes on to read the store once more.
      if (exit_codes[i] == -1) exit_codes[i] = children[i].wait(0ms);
      running = running || exit_codes[i] == -1;
    }
    auto bytes = platform::read_file_text(folder.paths().profiles_path);
    if (!bytes) continue;  // a sharing conflict during the swap: try again
    auto store = parse_profiles(*bytes);
    ASSERT_TRUE(store.has_value()) << store.error().to_display() << "\n" << *bytes;
    ASSERT_TRUE(validate_profiles(*store).has_value());
    // Equal revisions are fine, since two reads can fall between the same two writes.
    EXPECT_GE(store->profiles[0].revision, last_revision);
    last_revision = store->profiles[0].revision;
    ++reads;
  }
  for (int i = 0; i < kProcesses; ++i) {
    const auto output = folder.data() / ("child" + std::to_string(i) + ".txt");
    // A child still running at the deadline keeps its -1 and fails here.
    EXPECT_EQ(exit_codes[i], 0) << vorn::test::read_bytes(output);
    EXPECT_TRUE(vorn::test::read_bytes(output).starts_with("done " + std::to_string(kChangesEach)))
        << vorn::test::read_bytes(output);
  }
  EXPECT_GT(reads, 0);
  auto final_profile = load_active_profile(folder.paths());
  ASSERT_TRUE(final_profile.has_value());
  // Each change adds one to the starting revision, so 4 * 40 changes end at 161. A change
  // overwritten by another process would leave it lower.
  EXPECT_EQ(final_profile->revision, 1u + kProcesses * kChangesEach);
}

TEST(StoreLock, WaitsForTheHolderAndTakesOverWhenItDies) {
  test::StoreFolder folder;
  vorn::test::ScopedEnv sim_root("VORN_SIM_ROOT",
                                 platform::path_to_utf8(folder.data().parent_path() / "sim"));
  std::filesystem::create_directories(folder.data());
  const auto output = folder.data() / "holder.txt";
  auto holder = ChildProcess::start_with_output(helper_program(), {"hold"}, output);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(vorn::test::eventually(
      [&] { return vorn::test::read_bytes(output).starts_with("locked"); }, kTimeLimit))
      << vorn::test::read_bytes(output);

  std::atomic<bool> done{false};
  // Not atomic, so it may be read only after join().
  std::expected<void, ConfigError> result;
  std::atomic<std::uint64_t> writer_id{0};
  std::thread writer([&] {
    writer_id = vorn::test::current_thread_id();
    result = set_auto_map_on_login(folder.paths(), true);
    done = true;
  });
  ASSERT_TRUE(vorn::test::eventually([&] { return writer_id.load() != 0; }));
  // A sleeping thread, done still false and no store file together show that the writer is blocked
  // before it touches the store.
  EXPECT_TRUE(vorn::test::eventually_asleep(writer_id.load()));
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(std::filesystem::exists(folder.paths().profiles_path));
  // The helper never gives up the lock by itself, so joining the writer before this would hang.
  holder->kill();
  writer.join();
  EXPECT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(list_profiles(folder.paths()).value().auto_map_on_login);
}

}  // namespace
}  // namespace vorn::config
