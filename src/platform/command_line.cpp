/*
 * Quotes one argument, holding back each run of backslashes until the character after it is known.
 */
#include "platform/command_line.h"

namespace vorn::platform {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(argument);
  return quoted_windows_argument(argument);
}

std::string quoted_windows_argument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows this run, so it is doubled: an argument ending in one backslash ends
  // in two before the quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace vorn::platform
