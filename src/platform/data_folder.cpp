/*
 * Picks LOCALAPPDATA when it is set, then the user data home, and otherwise returns no folder.
 */
#include "platform/data_folder.h"

#include "platform/environment.h"
#include "platform/path_text.h"

namespace vorn::platform {

std::optional<std::filesystem::path> data_folder() {
  if (auto base = env_var("LOCALAPPDATA")) return path_from_utf8(*base) / "VORN";
  if (auto home = user_data_home()) return *home / "VORN";
  return std::nullopt;
}

}  // namespace vorn::platform
