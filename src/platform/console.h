#pragma once

#include <expected>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

// Writes UTF-8 text to standard output or standard error in one call, so that lines of
// concurrent writers never interleave. Failures are ignored: there is nowhere left to report them.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Reads standard input up to and including the next line feed, or to its end (a closed pipe
// included). A failed read is the system's error.
std::expected<void, SystemError> read_stdin_line();

}  // namespace vorn::platform
