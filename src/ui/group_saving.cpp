/*
 * Reads the profile store for the UI, turning each failure into display text, and holds the
 * counter that numbers saves and profile operations.
 */
#include "ui/group_saving.h"

#include <utility>

#include "config/config_paths.h"

namespace vorn::ui {

std::atomic<std::uint64_t>& profile_write_generation() {
  // A function-local static gives all callers one counter, initialized once on first use.
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

std::expected<config::LoadedProfile, std::string> read_active_profile() {
  auto paths = config::store_paths();
  if (!paths) return std::unexpected(paths.error().to_display());
  auto profile = config::load_active_profile(*paths);
  if (!profile) return std::unexpected(profile.error().to_display());
  return std::move(*profile);
}

std::expected<config::ConfigProfiles, std::string> read_profile_store() {
  auto paths = config::store_paths();
  if (!paths) return std::unexpected(paths.error().to_display());
  // The lock has to be a named local: it then lives until the function returns and so covers the
  // load below.
  auto lock = config::lock_profiles();
  if (!lock) return std::unexpected(lock.error().to_display());
  auto profiles = config::load_profiles(*paths);
  if (!profiles) return std::unexpected(profiles.error().to_display());
  return std::move(*profiles);
}

}  // namespace vorn::ui
