/*
 * Resolves a path through realpath, turning its failure into the system's error.
 */
#include <climits>
#include <cstdlib>

#include "platform/canonical_path.h"

namespace vorn::platform {

std::expected<std::filesystem::path, SystemError> canonical_path(
    const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result, which must be freed.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(SystemError::last_os());
  std::filesystem::path result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace vorn::platform
