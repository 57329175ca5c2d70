/*
 * Copies the arguments, program name included, into strings for cli_main, whose result becomes the
 * exit status.
 */
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return vorn::cli::cli_main(args);
}
