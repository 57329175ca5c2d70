/*
 * Joins the arguments, ending each with a line feed, so an empty one still shows as a blank line.
 */
#include "process_run_child.h"

namespace vorn::test_child {

std::string command_line(int argc, char** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += std::string(argv[i]) + "\n";
  return out;
}

}  // namespace vorn::test_child
