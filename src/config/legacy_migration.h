#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/errors.h"
#include "config/group_config.h"
#include "json/reader.h"

// The configuration of a new profile store's first profile, taken from the files that came
// before the store: "config-v2.json" (one AppConfig) or the older "config-v1.json". A legacy
// file that cannot be used is never changed or removed.

namespace vorn::config {

// "config-v1.json": one mirror group's target, reference and sizing.
struct LegacyAppConfig {
  std::uint32_t version = 0;
  std::optional<std::string> target_id;
  std::optional<ReferenceSource> reference_source;
  std::optional<SizingRequest> sizing;
  bool operator==(const LegacyAppConfig&) const = default;
};

struct LegacyMigration {
  AppConfig app_config;
  // Set when a legacy file exists but was not used; app_config is then the default.
  std::optional<std::string> notice;
};

// Reads "config-v2.json", else "config-v1.json" (which it converts and writes as
// "config-v2.json"); neither file present gives the default configuration.
std::expected<LegacyMigration, ConfigError> migrate_legacy_config(
    const std::filesystem::path& v2_path, const std::filesystem::path& v1_path);

// Version 2, group 0 selected, one mirror group 0 with the legacy target, reference source and
// sizing. Does not validate.
AppConfig convert_legacy_config(const LegacyAppConfig& legacy);

json::Status read_value(json::Reader& in, LegacyAppConfig& out);

}  // namespace vorn::config
