#pragma once

#include <filesystem>

#include "platform/path_text.h"
#include "platform/process_info.h"

namespace vorn::platform {

// The launcher tests' child program, built beside the test program.
inline std::filesystem::path process_run_child() {
  const auto self = path_from_utf8(executable_path().value());
  return self.parent_path() / ("process_run_child" + self.extension().string());
}

}  // namespace vorn::platform
