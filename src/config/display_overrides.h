#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/errors.h"
#include "config/geometry.h"
#include "json/reader.h"
#include "json/writer.h"

// The user's corrections of what displays report about themselves, kept per display id in
// "display-overrides-v1.json". Display ids are compared ignoring ASCII case.

namespace vorn::config {

inline constexpr std::uint32_t kDisplayOverridesVersion = 1;
inline constexpr std::size_t kMaxDisplayOverrides = 256;

struct DisplayOverride {
  std::string display_id;
  double diagonal_inches = 0;
  std::optional<AspectRatio> aspect_ratio;  // unset: the shape the display reports
  bool operator==(const DisplayOverride&) const = default;
};

struct DisplayRefreshOverride {
  std::string display_id;
  std::uint32_t refresh_millihz = 0;
  bool operator==(const DisplayRefreshOverride&) const = default;
};

struct DisplayOverrides {
  std::uint32_t version = kDisplayOverridesVersion;
  std::vector<DisplayOverride> displays;              // sorted by id ignoring ASCII case
  std::vector<DisplayRefreshOverride> refresh_rates;  // in the order they were set

  // Validates the entry, then replaces the display's entry (taking the given id's case) or adds
  // one, keeping the list sorted.
  std::expected<void, ConfigError> set_display_override(std::string_view display_id,
                                                        double diagonal_inches,
                                                        std::optional<AspectRatio> aspect_ratio);
  // Removes the display's refresh entry; with a rate, appends the new one at the end.
  std::expected<void, ConfigError> set_refresh_override(std::string_view display_id,
                                                        std::optional<std::uint32_t> millihz);
  void remove_display_override(std::string_view display_id);

  bool operator==(const DisplayOverrides&) const = default;
};

struct LoadedDisplayOverrides {
  DisplayOverrides overrides;
  std::optional<std::string> notice;  // set when a file was found but not used
};

// A missing file gives empty overrides; an unusable one empty overrides with a notice. The file
// is never changed by loading.
std::expected<LoadedDisplayOverrides, ConfigError> load_display_overrides(
    const std::filesystem::path& path);
// Validates, then replaces the file atomically.
std::expected<void, ConfigError> save_display_overrides(const std::filesystem::path& path,
                                                        const DisplayOverrides& overrides);

std::expected<void, ConfigError> validate_display_overrides(const DisplayOverrides& overrides);
std::expected<void, ConfigError> validate_display_override(
    std::string_view display_id, double diagonal_inches,
    const std::optional<AspectRatio>& aspect_ratio);

void write_value(json::Writer& out, const DisplayOverride& entry);
void write_value(json::Writer& out, const DisplayRefreshOverride& entry);
void write_value(json::Writer& out, const DisplayOverrides& overrides);
json::Status read_value(json::Reader& in, DisplayOverride& out);
json::Status read_value(json::Reader& in, DisplayRefreshOverride& out);
json::Status read_value(json::Reader& in, DisplayOverrides& out);

}  // namespace vorn::config
