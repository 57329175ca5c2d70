#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vorn::diagnostics::test {

using vorn::test::ScopedEnv;

// A temporary LOCALAPPDATA and VORN_SIM_ROOT (so the named mutex of the POSIX build is private
// to the test too), with the log paths inside it.
class TempLogFolder {
 public:
  TempLogFolder();
  std::filesystem::path log() const { return logs_ / "vorn.log"; }
  std::filesystem::path backup(int n) const { return logs_ / ("vorn.log." + std::to_string(n)); }
  const std::filesystem::path& logs() const { return logs_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  // Replaces the logs folder by a symbolic link to a new folder `real`; the reason when the
  // system cannot make one.
  std::optional<std::string> make_logs_a_link_to(const std::filesystem::path& real) const;

 private:
  vorn::test::ScratchFolder dir_;
  std::filesystem::path logs_;
  ScopedEnv appdata_;
  ScopedEnv sim_root_;
};

using vorn::test::read_bytes;
using vorn::test::write_bytes;

// The helper program built beside the test executable.
std::filesystem::path helper_program();

// Polls the file until it contains `text` or `timeout` passes.
bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout);

// Expects the log text to be `writers * records` whole lines, records "<tag> <i>" from `writers`
// tags, each tag's i counting up from 0 in the order of the lines: nothing lost, torn or reordered.
void expect_whole_lines_in_order(const std::string& text, int writers, int records);

// The process-wide logger, published once per test process in a folder of its own.
void ensure_test_logger();

}  // namespace vorn::diagnostics::test
