#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/machine.h"

namespace vorn::test {

// A fresh state root for one test: a new temporary folder named by VORN_SIM_ROOT while the
// object lives, holding `machine`. The folder and the previous VORN_SIM_ROOT come back on
// destruction.
class ScopedRoot {
 public:
  explicit ScopedRoot(const sim::Machine& machine = sim::default_machine());
  ~ScopedRoot();
  ScopedRoot(const ScopedRoot&) = delete;
  ScopedRoot& operator=(const ScopedRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace vorn::test
