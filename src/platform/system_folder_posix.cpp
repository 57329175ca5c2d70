/*
 * Derives the system folder from the SystemRoot variable, read afresh on each call, without
 * checking that the folder exists.
 */
#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/system_folder.h"

namespace vorn::platform {

std::expected<std::filesystem::path, std::string> system_folder() {
  const auto root = env_var("SystemRoot");
  if (!root) return std::unexpected("Windows did not provide the SystemRoot path.");
  return path_from_utf8(*root) / "System32";
}

char search_path_separator() { return ':'; }

}  // namespace vorn::platform
