/*
 * Checks the log file when several processes use it, by running the helper program in different
 * modes beside this process. The first three tests share a temporary log folder with the helper
 * and then inspect the files left there: one kills a lock holder, one runs appenders side by side,
 * and one rotates the log under an open DiagnosticsLog. The last test looks only at what the
 * helper prints. Helper output goes to a file, which serves both as a signal and as the text shown
 * on failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "diagnostics/log_file.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/thread_state.h"
#include "test_support.h"

namespace vorn::diagnostics {
namespace {

using namespace std::chrono_literals;
using vorn::test::ChildProcess;

TEST(MultiProcess, LockAbandonedByAKilledHolderIsTakenOver) {
  test::TempLogFolder folder;
  const auto out = folder.root() / "holder.txt";
  auto holder = ChildProcess::start_with_output(test::helper_program(), {"hold-lock"}, out);
  ASSERT_TRUE(holder);
  // The writer may start only once the helper reports the lock as held; otherwise the append could
  // get in first and never have to wait.
  ASSERT_TRUE(test::wait_for_text(out, "locked", 30s)) << test::read_bytes(out);

  // While the holder lives, an append waits for it.
  std::atomic<bool> appended{false};
  std::atomic<bool> succeeded{false};
  // Zero means the thread has not started yet; the main thread waits for a real id before asking
  // whether that thread sleeps.
  std::atomic<std::uint64_t> writer_id{0};
  std::thread writer([&] {
    writer_id = vorn::test::current_thread_id();
    DiagnosticsLog log(folder.log());
    Record r;
    r.module = "test";
    r.stage = "abandoned";
    r.message = "after the holder died";
    succeeded = log.append(r).has_value();
    appended = true;
  });
  ASSERT_TRUE(vorn::test::eventually([&] { return writer_id.load() != 0; }));
  // Seeing the thread asleep first gives the next check its meaning: the append is blocked, not
  // merely slow to begin.
  EXPECT_TRUE(vorn::test::eventually_asleep(writer_id.load()));
  EXPECT_FALSE(appended.load());

  holder->kill();
  EXPECT_NE(holder->wait(10s), -1);
  if (!vorn::test::eventually([&] { return appended.load(); })) {
    writer.detach();  // still blocked: the failure below ends the test
    FAIL() << "the append did not get the abandoned lock";
  }
  writer.join();
  EXPECT_TRUE(succeeded.load());
  EXPECT_NE(test::read_bytes(folder.log()).find("after the holder died"), std::string::npos);
}

TEST(MultiProcess, ConcurrentAppendersLoseAndTearNoLine) {
  test::TempLogFolder folder;
  constexpr int kProcesses = 4;
  constexpr int kRecords = 150;
  std::vector<ChildProcess> children;
  for (int p = 0; p < kProcesses; ++p) {
    auto child = ChildProcess::start_with_output(
        test::helper_program(),
        std::vector<std::string>{"append", "p" + std::to_string(p), std::to_string(kRecords)},
        folder.root() / ("out" + std::to_string(p) + ".txt"));
    ASSERT_TRUE(child);
    children.push_back(std::move(*child));
  }
  // Waits for every child before reading, so the file is complete: 4 writers with 150 records each
  // must give 600 lines.
  for (auto& child : children) EXPECT_EQ(child.wait(120s), 0);
  test::expect_whole_lines_in_order(test::read_bytes(folder.log()), kProcesses, kRecords);
}

// This process's log goes on between its records (its append handle may be kept) while another
// process rotates the log three times: the file this one last wrote becomes the first backup,
// then the second, then is deleted.
TEST(MultiProcess, ARecordFollowsRotationsInAnotherProcess) {
  test::TempLogFolder folder;
  DiagnosticsLog log(folder.log());
  Record r;
  r.module = "test";
  r.stage = "rotation";
  r.message = "before";
  ASSERT_TRUE(log.append(r));
  auto rotating = ChildProcess::start_with_output(test::helper_program(), {"append-full", "3"},
                                                  folder.root() / "out.txt");
  ASSERT_TRUE(rotating);
  ASSERT_EQ(rotating->wait(60s), 0) << test::read_bytes(folder.root() / "out.txt");
  r.message = "after";
  ASSERT_TRUE(log.append(r));
  // The whole file is compared, not just its end: the new record must be the only line in the
  // current log, not an addition to the file that held "before".
  EXPECT_EQ(test::read_bytes(folder.log()), r.to_json() + "\n");
  for (int n : {1, 2}) {
    const std::string backup = test::read_bytes(folder.backup(n));
    // Each backup is filled to exactly the size limit, and neither may still hold the first
    // record, which three rotations have pushed past the second backup.
    EXPECT_EQ(backup.size(), DiagnosticsLog::kMaxFileBytes) << n;
    EXPECT_EQ(backup.find("before"), std::string::npos) << n;
  }
}

TEST(MultiProcess, ErrorsBeforeTheLoggerExistsGoToStandardError) {
  vorn::test::ScratchFolder dir;
  const auto out = dir.path() / "stderr.txt";
  auto child = ChildProcess::start_with_output(test::helper_program(), {"uninitialised"}, out);
  ASSERT_TRUE(child);
  ASSERT_EQ(child->wait(30s), 0);
  // A record without a mapping session prints "-" in the session field.
  EXPECT_EQ(test::read_bytes(out),
            "VORN error [cli:command session=4242-3]: boom\n"
            "VORN error [cli:command session=-]: the error text\n");
}

}  // namespace
}  // namespace vorn::diagnostics
