#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "config/config_paths.h"
#include "config/errors.h"
#include "config/profile_store.h"
#include "platform/named_mutex.h"

// The operations on the profile store. Each is one read-modify-write under the named mutex
// "Local\VORNConfigProfiles-v1": argument checks, lock, load afresh, check, change, write,
// release. Nothing is kept in memory between operations, and nothing is logged while the lock is
// held.

namespace vorn::config {

// A copy of one stored profile.
struct LoadedProfile {
  std::string id;  // as stored, which may differ in case from the id the caller gave
  std::uint64_t revision = 0;
  AppConfig config;
  bool operator==(const LoadedProfile&) const = default;
};

// The result of operations that can move the active profile.
struct ProfileChange {
  LoadedProfile profile;
  bool active = false;  // see each operation
  bool operator==(const ProfileChange&) const = default;
};

// What a caller last loaded and expects to overwrite.
struct ProfileRevision {
  std::string id;
  std::uint64_t revision = 0;
};

// Waits without time-out for the store lock; an abandoned lock is taken over silently.
std::expected<platform::NamedMutexGuard, ConfigError> lock_profiles();

std::expected<LoadedProfile, ConfigError> load_active_profile(const ConfigPaths& paths);
std::expected<LoadedProfile, ConfigError> load_profile(const ConfigPaths& paths,
                                                       std::string_view id);
std::expected<ConfigProfiles, ConfigError> list_profiles(const ConfigPaths& paths);

// Replaces the active profile's configuration when it is still `expected` (id and revision).
std::expected<LoadedProfile, ConfigError> save_active_profile(const ConfigPaths& paths,
                                                              const ProfileRevision& expected,
                                                              const AppConfig& config);
// Copies the active configuration to the profile `id` (created when missing).
std::expected<LoadedProfile, ConfigError> save_profile_as(const ConfigPaths& paths,
                                                          std::string_view id);
// A new profile with a copy of the active configuration. `active`: it is now the active one.
std::expected<ProfileChange, ConfigError> create_profile(const ConfigPaths& paths,
                                                         std::string_view id, bool activate);
// The active profile after the removal. `active`: the removed profile was the active one.
std::expected<ProfileChange, ConfigError> remove_profile(const ConfigPaths& paths,
                                                         std::string_view id);
// Deletes an inactive profile.
std::expected<void, ConfigError> delete_profile(const ConfigPaths& paths, std::string_view id);
// `active`: the renamed profile is the active one.
std::expected<ProfileChange, ConfigError> rename_profile(const ConfigPaths& paths,
                                                         std::string_view old_id,
                                                         std::string_view new_id);
std::expected<LoadedProfile, ConfigError> activate_profile(const ConfigPaths& paths,
                                                           std::string_view id);
// The active profile gets the default configuration; without a store file, a new store is
// made without reading any legacy file.
std::expected<LoadedProfile, ConfigError> reset_active_profile(const ConfigPaths& paths);
// `active`: the imported profile is the active one.
std::expected<ProfileChange, ConfigError> import_profile(const ConfigPaths& paths,
                                                         std::string_view id,
                                                         const AppConfig& config, bool replace,
                                                         bool activate);
std::expected<void, ConfigError> set_auto_map_on_login(const ConfigPaths& paths, bool enabled);
std::expected<void, ConfigError> set_launch_intro_disabled(const ConfigPaths& paths, bool disabled);
// The first group becomes a mirror group to `target` (set) or without target (clear).
std::expected<LoadedProfile, ConfigError> set_active_target(const ConfigPaths& paths,
                                                            std::string_view target);
std::expected<LoadedProfile, ConfigError> clear_active_target(const ConfigPaths& paths);

// The revision plus 1, refused at the largest value.
std::expected<std::uint64_t, ConfigError> next_revision(std::uint64_t revision);

}  // namespace vorn::config
