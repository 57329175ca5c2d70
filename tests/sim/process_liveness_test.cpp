#include "sim/process_liveness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::sim {
namespace {

// A process seen running is watched from then on: once it has exited it counts as gone, first
// as a zombie nobody has reaped and then once reaped, and its id then names no process.
TEST(ProcessLiveness, AProcessSeenRunningIsGoneOnceItExits) {
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    ::close(hold[1]);
    (void)!::read(hold[0], &byte, 1);  // until the parent lets go
    ::_exit(0);
  }
  ::close(hold[0]);
  const auto id = static_cast<std::uint32_t>(child);
  const std::optional<std::uint64_t> start = process_start_time(id);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(process_start_time(id), start);  // asked again: the same process
  EXPECT_TRUE(process_alive(id, *start));
  EXPECT_FALSE(process_alive(id, *start + 1));

  ::close(hold[1]);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(process_start_time(id), std::nullopt);  // a zombie
  EXPECT_FALSE(process_alive(id, *start));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(process_start_time(id), std::nullopt);
}

TEST(ProcessLiveness, TheRunningProcessHasAStartTimeAndIdZeroNone) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  const std::optional<std::uint64_t> start = process_start_time(self);
  ASSERT_TRUE(start.has_value());
  EXPECT_TRUE(process_alive(self, *start));
  EXPECT_EQ(process_start_time(0), std::nullopt);
}

// A forked child has an id of its own: what its parent knew of itself is no answer about the
// parent, which may have ended meanwhile.
TEST(ProcessLiveness, AForkedChildSeesItsParentEnd) {
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    if (!process_start_time(self)) ::_exit(1);
    if (::fork() == 0) {
      // The parent exits at once; gone once it is a zombie (2 s at most).
      char seen = 'y';
      for (int i = 0; i < 2000 && seen == 'y'; ++i) {
        if (!process_start_time(self)) seen = 'n';
        ::usleep(1000);
      }
      (void)!::write(answer[1], &seen, 1);
      ::_exit(0);
    }
    ::_exit(0);
  }
  ::close(answer[1]);
  char seen = 0;
  ASSERT_EQ(::read(answer[0], &seen, 1), 1);
  ::close(answer[0]);
  EXPECT_EQ(seen, 'n');
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
}

}  // namespace
}  // namespace vorn::sim
