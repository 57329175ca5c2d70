#pragma once

// vorn_simctl run as another process does, with what it printed on both streams.

#include <cstdio>
#include <string>

namespace vorn::sim::testing_simctl {

inline std::string simctl(const std::string& args) {
  std::string out;
  FILE* pipe = ::popen((VORN_SIMCTL " " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

}  // namespace vorn::sim::testing_simctl
