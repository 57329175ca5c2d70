#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/errors.h"

namespace vorn::config {

inline constexpr std::string_view kProfilesFileName = "config-profiles-v1.json";
inline constexpr std::string_view kLegacyFileName = "config-v2.json";
inline constexpr std::string_view kLegacyV1FileName = "config-v1.json";
inline constexpr std::string_view kDisplayOverridesFileName = "display-overrides-v1.json";

// The two paths of the profile store.
struct ConfigPaths {
  std::filesystem::path profiles_path;  // the store file
  std::filesystem::path legacy_path;    // "config-v2.json", the source of a new store
};

// The data folder %LOCALAPPDATA%\VORN joined with `file_name`; creates nothing.
std::expected<std::filesystem::path, ConfigError> data_path(std::string_view file_name);

// Both store paths in the data folder.
std::expected<ConfigPaths, ConfigError> store_paths();

// "config-v1.json" in the folder of the "config-v2.json" path ("." when it has none).
std::filesystem::path legacy_v1_path(const std::filesystem::path& legacy_path);

// A path as message text: UTF-8, with every part that is not valid Unicode as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vorn::config
