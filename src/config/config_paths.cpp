/*
 * Builds the full paths of the configuration files from the platform's data folder and makes paths
 * printable, without opening or creating a file.
 */
#include "config/config_paths.h"

#include "core/utf.h"
#include "platform/data_folder.h"
#include "platform/path_text.h"

namespace vorn::config {

std::expected<std::filesystem::path, ConfigError> data_path(std::string_view file_name) {
  auto folder = platform::data_folder();
  if (!folder) return std::unexpected(ConfigError{"LOCALAPPDATA is not available"});
  return *folder / platform::path_from_utf8(file_name);
}

std::expected<ConfigPaths, ConfigError> store_paths() {
  auto profiles = data_path(kProfilesFileName);
  if (!profiles) return std::unexpected(profiles.error());
  auto legacy = data_path(kLegacyFileName);
  if (!legacy) return std::unexpected(legacy.error());
  return ConfigPaths{std::move(*profiles), std::move(*legacy)};
}

std::filesystem::path legacy_v1_path(const std::filesystem::path& legacy_path) {
  std::filesystem::path folder = legacy_path.parent_path();
  // A bare "config-v2.json" has an empty parent path; "." makes the folder explicit.
  if (folder.empty()) folder = ".";
  return folder / platform::path_from_utf8(kLegacyV1FileName);
}

std::string path_text(const std::filesystem::path& path) {
  std::string out;
  // path_to_utf8 can pass invalid bytes of a POSIX name through, so the text is decoded and
  // encoded again, which turns each bad part into U+FFFD.
  core::for_each_code_point(platform::path_to_utf8(path),
                            [&](char32_t c, std::string_view) { core::append_utf8(out, c); });
  return out;
}

}  // namespace vorn::config
