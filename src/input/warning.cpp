/*
 * Assembles prefix, text and line feed in memory, writes them in one call and flushes.
 */
#include "input/warning.h"

#include <cstdio>
#include <string>

namespace vorn::input {

void print_warning(std::string_view text) {
  std::string line = "warning: ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vorn::input
