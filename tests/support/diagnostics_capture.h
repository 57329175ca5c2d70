#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/logger.h"
#include "platform/environment.h"
#include "platform/process_info.h"

namespace vorn::test {

// Starts the diagnostics log in a private data folder (once per process) and reads back the
// records this process wrote with a given module and stage since the capture was made. The
// process keeps only its newest records, so an earlier test's can fall out while this one runs:
// a count taken over all of them would change with the tests before it.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture() {
    start_log();
    mark_ = diagnostics::published_log()->recent_records();
  }

  std::vector<diagnostics::Record> records(std::string_view module, std::string_view stage) const {
    std::vector<diagnostics::Record> out;
    for (diagnostics::Record& r : records_since_mark())
      if (r.module == module && r.stage == stage) out.push_back(std::move(r));
    return out;
  }

 private:
  static void start_log() {
    if (diagnostics::published_log() != nullptr) return;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vorn-mapping-test-" + std::to_string(platform::current_process_id()));
    std::filesystem::create_directories(folder);
    platform::set_env_var("LOCALAPPDATA", folder.string());
    EXPECT_TRUE(diagnostics::init().has_value());
    static const std::filesystem::path created = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(created, ignored);
    });
  }

  // The kept records are the marked ones, less the oldest that fell out, then the new ones: the
  // new ones follow the longest tail of the mark that the kept records begin with.
  std::vector<diagnostics::Record> records_since_mark() const {
    std::vector<diagnostics::Record> now = diagnostics::published_log()->recent_records();
    for (std::size_t dropped = 0; dropped < mark_.size(); ++dropped) {
      const std::size_t kept = mark_.size() - dropped;
      if (kept <= now.size() && std::equal(mark_.begin() + dropped, mark_.end(), now.begin()))
        return {now.begin() + kept, now.end()};
    }
    return now;
  }

  std::vector<diagnostics::Record> mark_;
};

}  // namespace vorn::test
