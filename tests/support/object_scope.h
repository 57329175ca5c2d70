#pragma once

// Gives a test its own named-object world: a fresh VORN_SIM_ROOT (POSIX named objects live
// there; Windows ignores it) and names no other test uses, so tests may run in parallel.

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/process_info.h"

namespace vorn::test {

class ObjectScope {
 public:
  ObjectScope()
      : root_(std::filesystem::temp_directory_path() /
              ("vorn-objects-" + std::to_string(platform::current_process_id()) + "-" +
               std::to_string(next()))) {
    platform::set_env_var("VORN_SIM_ROOT", root_.string());
  }
  ~ObjectScope() {
    platform::set_env_var("VORN_SIM_ROOT", std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ObjectScope(const ObjectScope&) = delete;
  ObjectScope& operator=(const ObjectScope&) = delete;

  // A session-local object name unique to this scope.
  std::string name(std::string_view base) const {
    return "Local\\" + std::string(base) + "-" + root_.filename().string();
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  static int next() {
    static std::atomic<int> counter{0};
    return counter++;
  }
  std::filesystem::path root_;
};

}  // namespace vorn::test
