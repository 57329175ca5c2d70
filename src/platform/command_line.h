#pragma once

#include <string>
#include <string_view>

namespace vorn::platform {

// One argument of a Windows command line, quoted so that CommandLineToArgvW and the C runtime
// read it back unchanged: in double quotes when it is empty or holds a blank, tab or quote, with
// backslashes doubled before a quote and before the closing quote.
std::string quote_windows_argument(std::string_view argument);

// The same argument always in double quotes: explorer.exe splits an unquoted argument at its
// commas.
std::string quoted_windows_argument(std::string_view argument);

}  // namespace vorn::platform
