#pragma once

#include <string_view>

namespace vorn::platform {

// Writes UTF-8 text to standard output or standard error in one call, so that lines of
// concurrent writers never interleave. Failures are ignored: there is nowhere left to report them.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

}  // namespace vorn::platform
