// A whole program for the installed-layout tests: starts one streaming-host instance through
// the script found beside it and prints the outcome ("port P pid N" or the failure text).
#include <cstdio>
#include <string>

#include "streaming_host/sunshine_script.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace vorn::streaming_host;
  const auto started = start_sunshine_instance(
      installed_script_locations(), {1, argv[1], 54321, vorn::mapping::SunshineCapture::Auto});
  const std::string text =
      started ? "port " + std::to_string(started->port) + " pid " + std::to_string(started->pid)
              : started.error();
  std::fputs(text.c_str(), stdout);
  return started ? 0 : 1;
}
