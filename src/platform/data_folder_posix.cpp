/*
 * Finds the POSIX data home by trying XDG_DATA_HOME first and HOME second. A variable counts only
 * when it is set, not empty and holds an absolute path; when neither qualifies the result is
 * nullopt.
 */
#include "platform/data_folder.h"
#include "platform/environment.h"
#include "platform/path_text.h"

namespace vorn::platform {
namespace {

// XDG: a relative value is invalid and ignored.
std::optional<std::filesystem::path> absolute_var(const char* name) {
  auto value = env_var(name);
  if (!value) return std::nullopt;
  std::filesystem::path path = path_from_utf8(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> user_data_home() {
  if (auto data_home = absolute_var("XDG_DATA_HOME")) return data_home;
  if (auto home = absolute_var("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace vorn::platform
