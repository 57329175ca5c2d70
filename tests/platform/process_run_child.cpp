// The child of the process launcher's tests. Its first argument chooses what it does:
//   flood N CODE      N bytes "e" on standard error, then a JSON object on standard output;
//                     exits with CODE
//   command-line      prints the command line as this process received it
//   cwd               prints the current folder
//   env NAME          prints the value of NAME, or "<unset>"
#include "process_run_child.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string_view mode = argv[1];
  if (mode == "flood" && argc == 4) {
    const std::string noise(std::strtoul(argv[2], nullptr, 10), 'e');
    std::fwrite(noise.data(), 1, noise.size(), stderr);
    std::fflush(stderr);
    // No line feed: a Windows child writes text mode, which would add a carriage return.
    std::fputs("{\"ok\":true,\"port\":54321,\"pid\":4242}", stdout);
    return static_cast<int>(std::strtol(argv[3], nullptr, 10));
  }
  if (mode == "command-line") {
    const std::string line = vorn::test_child::command_line(argc, argv);
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
  }
  if (mode == "cwd") {
    std::fputs(std::filesystem::current_path().string().c_str(), stdout);
    return 0;
  }
  if (mode == "env" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    std::fputs(value != nullptr ? value : "<unset>", stdout);
    return 0;
  }
  return 101;
}
