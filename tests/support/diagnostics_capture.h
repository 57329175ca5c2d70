#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/logger.h"
#include "platform/environment.h"
#include "platform/process_info.h"

namespace vorn::testing_support {

// Starts the diagnostics log in a private data folder (once per process) and reads back the
// records this process wrote with a given module and stage.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture() {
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

  std::vector<diagnostics::Record> records(std::string_view module, std::string_view stage) const {
    std::vector<diagnostics::Record> out;
    for (diagnostics::Record& r : diagnostics::published_log()->recent_records())
      if (r.module == module && r.stage == stage) out.push_back(std::move(r));
    return out;
  }
};

}  // namespace vorn::testing_support
