#include "sim/live_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "sim/machine_json.h"
#include "simctl.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

using testing_simctl::simctl;

std::expected<void, SimError> no_error() { return {}; }

std::shared_ptr<const Machine> snapshot() {
  auto machine = read_machine_snapshot();
  EXPECT_TRUE(machine) << machine.error().message;
  return machine ? *machine : nullptr;
}

bool has_monitor(const Machine& machine, std::string_view name) {
  return std::ranges::find(machine.monitors, name, &Monitor::name) != machine.monitors.end();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

TEST(LiveState, ARootWithoutAMachineGetsTheDefaultOne) {
  test::ScopedRoot root;
  std::filesystem::remove(root.path() / "machine.json");
  auto machine = read_machine();
  ASSERT_TRUE(machine) << machine.error().message;
  EXPECT_EQ(*machine, default_machine());
  EXPECT_TRUE(std::filesystem::exists(root.path() / "machine.json"));
}

TEST(LiveState, TheDefaultRootFollowsTheRuntimeFolder) {
  const auto saved_root = platform::env_var("VORN_SIM_ROOT");
  const auto saved_runtime = platform::env_var("XDG_RUNTIME_DIR");
  platform::set_env_var("VORN_SIM_ROOT", std::nullopt);
  platform::set_env_var("XDG_RUNTIME_DIR", "/run/user/1234");
  const auto path = sim_root();
  platform::set_env_var("XDG_RUNTIME_DIR", saved_runtime);
  platform::set_env_var("VORN_SIM_ROOT", saved_root);
  EXPECT_EQ(path.parent_path(), "/run/user/1234");
  EXPECT_EQ(path.filename().string().rfind("vorn-sim-", 0), 0u);
}

TEST(LiveState, ChangesAreStoredAndSeenByTheNextReader) {
  test::ScopedRoot root;
  auto changed = modify_machine([](Machine& m) {
    find_monitor(m, "laptop")->plugged = false;
    return no_error();
  });
  ASSERT_TRUE(changed);
  auto machine = read_machine();
  ASSERT_TRUE(machine);
  EXPECT_FALSE(find_monitor(*machine, "laptop")->plugged);
  EXPECT_EQ(*machine, *changed);
}

TEST(LiveState, AFailedChangeStoresNothing) {
  test::ScopedRoot root;
  auto changed = modify_machine([](Machine& m) -> std::expected<void, SimError> {
    m.knobs["half.done"] = 1;
    return std::unexpected(SimError{"no monitor named tv"});
  });
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message, "no monitor named tv");
  EXPECT_EQ(*read_machine(), default_machine());
}

// Every read-modify-write holds the root's lock, so no increment is lost and no reader ever
// sees a half-written file.
// A store always renames a new file into place, so the file's inode tells whether one happened.
TEST(LiveState, AChangeThatLeavesTheStateAsItWasStoresNothing) {
  test::ScopedRoot root;
  const auto inode = [&] {
    struct stat info {};
    EXPECT_EQ(::stat((root.path() / "machine.json").c_str(), &info), 0);
    return info.st_ino;
  };
  const ino_t before = inode();
  auto same = modify_machine([](Machine& m) {
    find_monitor(m, "laptop")->plugged = true;  // it is already
    return no_error();
  });
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(inode(), before);
  ASSERT_TRUE(modify_machine([](Machine& m) {
    find_monitor(m, "laptop")->plugged = false;
    return no_error();
  }));
  EXPECT_NE(inode(), before);
}

TEST(LiveState, ConcurrentChangesAndReadsNeverTear) {
  test::ScopedRoot root;
  constexpr int kWriters = 4;
  constexpr int kIncrements = 25;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([] {
      for (int i = 0; i < kIncrements; ++i) {
        (void)modify_machine([](Machine& m) {
          ++m.knobs["counter"];
          find_monitor(m, "desk")->plugged = !find_monitor(m, "desk")->plugged;
          return no_error();
        });
      }
    });
  }
  std::atomic<int> torn = 0;
  threads.emplace_back([&] {
    for (int i = 0; i < 100; ++i)
      if (!read_machine()) ++torn;
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(torn, 0);
  auto machine = read_machine();
  ASSERT_TRUE(machine);
  EXPECT_EQ(knob(*machine, "counter"), kWriters * kIncrements);
  EXPECT_TRUE(find_monitor(*machine, "desk")->plugged);  // toggled an even number of times
}

// A driver host that died without removing its monitors: readers and writers drop them, with
// the adapter they leave empty, as Windows does; a running host's monitors stay.
TEST(LiveState, MonitorsOfADeadDriverHostAreDropped) {
  Machine machine = default_machine();
  machine.adapters.push_back({{0xE000, 0}, "dead host"});
  machine.adapters.push_back({{0xE001, 0}, "live host"});
  Monitor dead = machine.monitors.front();
  dead.name = "dead";
  dead.adapter = 1;
  dead.host_pid = 0x7FFFFFF0u;  // no process has this id
  Monitor live = dead;
  live.name = "live";
  live.adapter = 2;
  live.host_pid = static_cast<std::uint32_t>(::getpid());
  machine.monitors.push_back(dead);
  machine.monitors.push_back(live);
  test::ScopedRoot root(machine);

  auto read = read_machine();
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(find_monitor(*read, "dead"), nullptr);
  ASSERT_NE(find_monitor(*read, "live"), nullptr);
  EXPECT_EQ(find_monitor(*read, "live")->adapter, 1u);
  ASSERT_EQ(read->adapters.size(), 2u);
  EXPECT_EQ(read->adapters[1].device_path, "live host");
  auto changed = modify_machine([](Machine&) { return no_error(); });
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, *read);
}

TEST(LiveState, ACountedFailureEndsAfterItsCalls) {
  Machine machine = default_machine();
  machine.knobs["fail.QueryDisplayConfig"] = 122;
  machine.knobs["fail.QueryDisplayConfig.times"] = 2;
  test::ScopedRoot root(machine);
  auto call = [](std::string_view name) { return take_call_failure(*read_machine(), name); };
  EXPECT_EQ(call("GetDisplayConfigBufferSizes"), std::nullopt);
  EXPECT_EQ(call("QueryDisplayConfig"), 122u);
  EXPECT_EQ(call("QueryDisplayConfig"), 122u);
  EXPECT_EQ(call("QueryDisplayConfig"), std::nullopt);
  EXPECT_TRUE(read_machine()->knobs.empty());
}

TEST(LiveState, AnUncountedFailureStays) {
  Machine machine = default_machine();
  machine.knobs["fail.EnumDisplaySettingsExW"] = 1;
  test::ScopedRoot root(machine);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(take_call_failure(*read_machine(), "EnumDisplaySettingsExW"), 1u);
  EXPECT_EQ(read_machine()->knobs, machine.knobs);
}

TEST(LiveState, AnUnreadableMachineIsReported) {
  test::ScopedRoot root;
  {
    std::FILE* f = std::fopen((root.path() / "machine.json").c_str(), "w");
    std::fputs("{\"adapters\": [", f);
    std::fclose(f);
  }
  auto machine = read_machine();
  ASSERT_FALSE(machine);
  EXPECT_EQ(machine.error().message.rfind((root.path() / "machine.json").string() + ": ", 0), 0u)
      << machine.error().message;
}

// The kept state is handed out while the file is unchanged; a store by another process is seen
// by the very next read and parsed once.
TEST(LiveStateSnapshot, AnotherProcesssStoreIsSeenAtOnce) {
  test::ScopedRoot root;
  const auto first = snapshot();
  ASSERT_TRUE(first);
  const std::uint64_t parsed = machine_parse_count();
  EXPECT_EQ(snapshot(), first);
  EXPECT_EQ(machine_parse_count(), parsed);

  ASSERT_EQ(simctl("set probe 7"), "");
  const auto after = snapshot();
  ASSERT_TRUE(after);
  EXPECT_EQ(knob(*after, "probe"), 7);
  EXPECT_EQ(machine_parse_count(), parsed + 1);
  EXPECT_EQ(snapshot(), after);
  EXPECT_EQ(machine_parse_count(), parsed + 1);
  EXPECT_EQ(knob(*first, "probe"), std::nullopt);
}

// A file written by hand, without the lock or the generation: rewritten in place (same inode)
// or renamed into place (a new one).
TEST(LiveStateSnapshot, AFileWrittenByHandIsSeenAtOnce) {
  for (const bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "rewritten in place" : "renamed into place");
    test::ScopedRoot root;
    ASSERT_TRUE(snapshot());
    const std::uint64_t parsed = machine_parse_count();
    Machine edited = default_machine();
    edited.knobs["by.hand"] = 3;
    const auto file = root.path() / "machine.json";
    const auto written = in_place ? file : root.path() / "edited.json";
    write_text(written, machine_to_json(edited));
    if (!in_place) std::filesystem::rename(written, file);

    const auto seen = snapshot();
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, edited);
    EXPECT_EQ(machine_parse_count(), parsed + 1);
  }
}

// A snapshot is the state as it was read: later stores, by this process or another, leave it.
TEST(LiveStateSnapshot, ASnapshotStaysAsItWasRead) {
  test::ScopedRoot root;
  const auto before = snapshot();
  ASSERT_TRUE(before);
  ASSERT_TRUE(modify_machine([](Machine& m) {
    find_monitor(m, "laptop")->plugged = false;
    m.knobs["changed"] = 1;
    return no_error();
  }));
  ASSERT_EQ(simctl("set other 2"), "");
  EXPECT_EQ(*before, default_machine());
  const auto after = snapshot();
  ASSERT_TRUE(after);
  ASSERT_TRUE(has_monitor(*after, "laptop"));
  EXPECT_FALSE(std::ranges::find(after->monitors, "laptop", &Monitor::name)->plugged);
  EXPECT_EQ(knob(*after, "other"), 2);
}

// A driver host killed while its state is kept: its monitors are gone from the very next read,
// without the file changing, and come from the kept state again (no parse).
TEST(LiveStateSnapshot, ADeadHostsMonitorsGoAtOnceFromTheKeptState) {
  const pid_t host = ::fork();
  ASSERT_NE(host, -1);
  if (host == 0) {
    ::pause();
    ::_exit(0);
  }
  Machine machine = default_machine();
  machine.adapters.push_back({{0xE000, 0}, "host adapter"});
  Monitor hosted = machine.monitors.front();
  hosted.name = "hosted";
  hosted.adapter = 1;
  hosted.host_pid = static_cast<std::uint32_t>(host);
  machine.monitors.push_back(hosted);
  test::ScopedRoot root(machine);
  const auto alive = snapshot();
  ASSERT_TRUE(alive);
  ASSERT_TRUE(has_monitor(*alive, "hosted"));
  EXPECT_EQ(snapshot(), alive);
  const std::uint64_t parsed = machine_parse_count();

  ASSERT_EQ(::kill(host, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(host, &status, 0), host);
  const auto after = snapshot();
  ASSERT_TRUE(after);
  EXPECT_FALSE(has_monitor(*after, "hosted"));
  EXPECT_EQ(after->adapters.size(), default_machine().adapters.size());
  EXPECT_EQ(machine_parse_count(), parsed);
  EXPECT_TRUE(has_monitor(*alive, "hosted"));
}

// Readers on many threads while another process stores: each sees a whole state, and after
// the last store every thread's next read sees it.
TEST(LiveStateSnapshot, ThreadsReadingWhileAnotherProcessStores) {
  test::ScopedRoot root;
  std::atomic<bool> done = false;
  std::atomic<int> failed = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done)
        if (!read_machine_snapshot()) ++failed;
    });
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(simctl("set counter " + std::to_string(i)), "");
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(failed, 0);
  const auto last = snapshot();
  ASSERT_TRUE(last);
  EXPECT_EQ(knob(*last, "counter"), 5);
}

}  // namespace
}  // namespace vorn::sim
