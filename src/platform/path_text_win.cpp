/*
 * Converts paths to and from UTF-8 by way of the wide text that Windows paths hold.
 */
#include "platform/path_text.h"
#include "platform/win_text.h"

namespace vorn::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(to_wide(text));
}

std::string path_to_utf8(const std::filesystem::path& path) { return from_wide(path.native()); }

}  // namespace vorn::platform
