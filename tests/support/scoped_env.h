#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/environment.h"

namespace vorn::test {

// Sets an environment variable (or removes it, for nullopt) for the scope and restores its
// previous value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), previous_(platform::env_var(name_)) {
    platform::set_env_var(name_, value);
  }
  ~ScopedEnv() { platform::set_env_var(name_, previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace vorn::test
