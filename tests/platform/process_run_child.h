#pragma once

#include <string>

namespace vorn::test_child {

// Windows: the command line as received (GetCommandLineW, UTF-8). POSIX: every argument,
// the program first, each followed by a line feed.
std::string command_line(int argc, char** argv);

}  // namespace vorn::test_child
