#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "config/config_paths.h"
#include "config/errors.h"
#include "json/reader.h"
#include "json/writer.h"

// The profile store "config-profiles-v1.json": one to three named configurations, the active
// one's id and two preferences. These functions take no lock; callers hold the store lock
// (profile_operations.h) around a load, its change and its write.

namespace vorn::config {

inline constexpr std::uint32_t kProfilesVersion = 1;
inline constexpr std::size_t kMaxProfiles = 3;
inline constexpr std::string_view kDefaultProfileId = "default";

struct ConfigProfile {
  std::string id;  // stored as given; compared ignoring ASCII case
  std::uint64_t revision = 1;
  AppConfig config;
  bool operator==(const ConfigProfile&) const = default;
};

struct ConfigProfiles {
  std::uint32_t version = kProfilesVersion;
  std::string active_profile;
  bool launch_intro_disabled = false;
  bool auto_map_on_login = false;
  std::vector<ConfigProfile> profiles;
  bool operator==(const ConfigProfiles&) const = default;
};

// 1 to 32 ASCII letters, digits, "_" and "-".
std::expected<void, ConfigError> validate_profile_id(std::string_view id);
// Equal length and equal bytes once ASCII letters are lowered.
bool profile_ids_equal(std::string_view a, std::string_view b);
// The first profile whose id equals `id` ignoring ASCII case, or null.
ConfigProfile* find_profile(ConfigProfiles& store, std::string_view id);
const ConfigProfile* find_profile(const ConfigProfiles& store, std::string_view id);

// The store invariants; the first that fails is the message.
std::expected<void, ConfigError> validate_profiles(const ConfigProfiles& store);

// A store with the one profile "default" at revision 1 holding `config`.
ConfigProfiles new_profile_store(AppConfig config);

// Reads and checks the store file. When it does not exist, initialises a new store from the
// legacy files and writes it. Reading never rewrites an existing file.
std::expected<ConfigProfiles, ConfigError> load_profiles(const ConfigPaths& paths);
// The store file as read and checked; the empty optional when it does not exist.
std::expected<std::optional<ConfigProfiles>, ConfigError> load_existing_profiles(
    const ConfigPaths& paths);
// Checks the store, then replaces the store file atomically.
std::expected<void, ConfigError> write_profiles(const ConfigPaths& paths,
                                                const ConfigProfiles& store);

// The store's file text, without the final line feed.
std::string serialize_profiles(const ConfigProfiles& store);
std::expected<ConfigProfiles, json::Error> parse_profiles(std::string_view bytes);

void write_value(json::Writer& out, const ConfigProfile& profile);
void write_value(json::Writer& out, const ConfigProfiles& store);
json::Status read_value(json::Reader& in, ConfigProfile& out);
json::Status read_value(json::Reader& in, ConfigProfiles& out);

}  // namespace vorn::config
