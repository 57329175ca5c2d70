#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_error.h"

// process_run.h <= process_run_posix.cpp, process_run_win.cpp

namespace vorn::platform {

struct EnvironmentVariable {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentVariable&) const = default;
};

// One program to run: `program` is started by this path only (never looked up through the
// search path) and is also the child's first argument; `arguments` follow it.
struct ProcessRun {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path working_directory;
  std::vector<EnvironmentVariable> environment;  // the child's whole environment
};

struct ProcessOutput {
  std::int32_t exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// Starts the program without a window, with standard input on the null device and both output
// streams captured, and waits without a time limit until it has ended and both streams are
// read to their end. The two streams are drained together, so a child that fills one while
// nothing reads the other cannot stall. A child ended by a signal reports exit code -1.
// The error is the failure to start it (or to wait for it).
std::expected<ProcessOutput, SystemError> run_captured(const ProcessRun& run);

// The process's own environment, in the system's order.
std::vector<EnvironmentVariable> current_environment();

}  // namespace vorn::platform
