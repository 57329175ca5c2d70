/*
 * Applies changes to the stored profiles, with the lock held from load to write. Most operations
 * check their arguments, then give with_store a lambda that edits the freshly loaded store and
 * ends in commit; an error returned before commit drops the edited copy, so the edit does not
 * reach the file. Changes to an existing profile's configuration or id also raise its revision,
 * which save_active_profile compares to notice that a profile changed since the caller loaded it.
 * Results are copies, because the store is gone when the operation returns.
 */
#include "config/profile_operations.h"

#include <limits>
#include <variant>

#include "config/config_validation.h"

namespace vorn::config {
namespace {

constexpr std::string_view kStoreLockName = "Local\\VORNConfigProfiles-v1";

std::unexpected<ConfigError> fail(std::string message) {
  return std::unexpected(ConfigError{std::move(message)});
}

std::unexpected<ConfigError> missing(std::string_view id) {
  return fail("config profile " + std::string(id) + " does not exist");
}

std::unexpected<ConfigError> limit_reached(std::string_view id) {
  return fail("cannot create config profile " + std::string(id) + "; the " +
              std::to_string(kMaxProfiles) + "-profile limit is reached");
}

// The result owns its data, so it stays valid after the store is destroyed. Take it after the
// revision is raised, or the caller gets a revision that its next save will be refused for.
LoadedProfile copy_of(const ConfigProfile& profile) {
  return {profile.id, profile.revision, profile.config};
}

// Dereferences without a null check, so it needs a store that came from load_profiles,
// load_existing_profiles or new_profile_store, and whose active id still names a profile.
// Operations that change ids or remove profiles must restore that before calling it.
ConfigProfile& active_profile_of(ConfigProfiles& store) {
  // The store invariants guarantee it.
  return *find_profile(store, store.active_profile);
}

// On overflow the profile keeps its old revision, and the caller must return the error without
// calling commit, since the configuration or id may already be changed in memory.
std::expected<void, ConfigError> bump_revision(ConfigProfile& profile) {
  auto next = next_revision(profile.revision);
  if (!next) return std::unexpected(next.error());
  profile.revision = *next;
  return {};
}

// Locks, loads the store afresh and hands it to `change`, which checks, changes and writes it
// (through `commit`). The lock goes on every path, after the write.
template <class Change>
auto with_store(const ConfigPaths& paths, Change&& change)
    -> decltype(change(std::declval<ConfigProfiles&>())) {
  // The guard is declared before the store and lives until this function returns, so no other
  // holder of the mutex can write between this load and the write made by `change`.
  auto guard = lock_profiles();
  if (!guard) return std::unexpected(guard.error());
  auto store = load_profiles(paths);
  if (!store) return std::unexpected(store.error());
  return change(*store);
}

// Writes the changed store; `result` is the answer when the write succeeds.
template <class Result>
std::expected<Result, ConfigError> commit(const ConfigPaths& paths, const ConfigProfiles& store,
                                          Result result) {
  if (auto written = write_profiles(paths, store); !written)
    return std::unexpected(written.error());
  return result;
}

std::expected<void, ConfigError> commit(const ConfigPaths& paths, const ConfigProfiles& store) {
  return write_profiles(paths, store);
}

// Points the first group of the active profile at `target`, or at no target.
std::expected<LoadedProfile, ConfigError> retarget_active(const ConfigPaths& paths,
                                                          std::optional<std::string> target) {
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<LoadedProfile, ConfigError> {
    ConfigProfile& profile = active_profile_of(store);
    // front() on an empty vector is undefined behaviour, so a configuration without groups is
    // refused here.
    if (profile.config.groups.empty())
      return fail("Output 1 is not present in the saved configuration");
    // Assigning a Mirror replaces whichever kind of route the group had, so a group with another
    // route becomes a mirror group.
    profile.config.groups.front().route.value = GroupRouteConfig::Mirror{std::move(target)};
    // Validated before the revision is raised and before commit, so a target that does not fit the
    // rest of the configuration is reported as a configuration error and is not written.
    if (auto valid = validate_app_config(profile.config); !valid)
      return std::unexpected(valid.error());
    if (auto bumped = bump_revision(profile); !bumped) return std::unexpected(bumped.error());
    return commit(paths, store, copy_of(profile));
  });
}

// The preference is a member of the store and not of a profile, so no revision is raised, and a
// caller that holds a loaded profile can still save it afterwards.
std::expected<void, ConfigError> set_preference(const ConfigPaths& paths,
                                                bool ConfigProfiles::*preference, bool value) {
  return with_store(paths, [&](ConfigProfiles& store) {
    store.*preference = value;
    return commit(paths, store);
  });
}

}  // namespace

// Wrapping from the largest value would give 0, which validate_profiles rejects as a revision.
std::expected<std::uint64_t, ConfigError> next_revision(std::uint64_t revision) {
  if (revision == std::numeric_limits<std::uint64_t>::max())
    return fail("config profile revision overflow");
  return revision + 1;
}

std::expected<platform::NamedMutexGuard, ConfigError> lock_profiles() {
  auto mutex = platform::NamedMutex::create_or_open(kStoreLockName);
  if (!mutex) return fail("could not create config profiles lock: " + mutex.error().to_display());
  // acquire() is called on an rvalue, so the mutex is given up to the call, and on success the
  // returned guard is what keeps the lock.
  auto guard = std::move(*mutex).acquire();
  if (guard) return std::move(*guard);
  // The failure reason is either a system error, reported by its code, or the raw number of a wait
  // result that was not expected.
  if (const auto* error = std::get_if<platform::SystemError>(&guard.error().reason))
    return fail("could not acquire config profiles lock: " +
                platform::SystemError::os(error->code()).to_display());
  return fail("unexpected config profiles lock wait result: " +
              std::to_string(std::get<std::uint32_t>(guard.error().reason)));
}

// Not a pure read: when no store file exists, load_profiles creates and writes one, so this can
// fail with a migration or write error.
std::expected<LoadedProfile, ConfigError> load_active_profile(const ConfigPaths& paths) {
  return with_store(paths, [](ConfigProfiles& store) -> std::expected<LoadedProfile, ConfigError> {
    return copy_of(active_profile_of(store));
  });
}

std::expected<LoadedProfile, ConfigError> load_profile(const ConfigPaths& paths,
                                                       std::string_view id) {
  // Checked before locking, so a malformed id is reported without waiting for another process or
  // touching the store.
  if (auto valid = validate_profile_id(id); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<LoadedProfile, ConfigError> {
    const ConfigProfile* profile = find_profile(store, id);
    if (!profile) return missing(id);
    return copy_of(*profile);
  });
}

std::expected<ConfigProfiles, ConfigError> list_profiles(const ConfigPaths& paths) {
  return with_store(paths, [](ConfigProfiles& store) -> std::expected<ConfigProfiles, ConfigError> {
    // The store is a local of with_store and is not used again, so it can be moved out instead of
    // copied.
    return std::move(store);
  });
}

std::expected<LoadedProfile, ConfigError> save_active_profile(const ConfigPaths& paths,
                                                              const ProfileRevision& expected,
                                                              const AppConfig& config) {
  if (auto valid = validate_app_config(config); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<LoadedProfile, ConfigError> {
    // The id is compared first, because a revision means something only within one profile:
    // revision 4 of one says nothing about revision 4 of another.
    if (!profile_ids_equal(store.active_profile, expected.id))
      return fail("active config profile changed from " + expected.id + " to " +
                  store.active_profile + "; reload before saving");
    ConfigProfile& profile = active_profile_of(store);
    // If the caller loaded revision 4 and another process has since saved revision 5, the save is
    // refused rather than overwriting that work. If both are 4, the save goes through and returns
    // revision 5, which the caller must use for its next save.
    if (profile.revision != expected.revision)
      return fail("config profile " + profile.id + " changed from revision " +
                  std::to_string(expected.revision) + " to " + std::to_string(profile.revision) +
                  "; reload before saving");
    profile.config = config;
    if (auto bumped = bump_revision(profile); !bumped) return std::unexpected(bumped.error());
    return commit(paths, store, copy_of(profile));
  });
}

std::expected<LoadedProfile, ConfigError> save_profile_as(const ConfigPaths& paths,
                                                          std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<LoadedProfile, ConfigError> {
    // Copying the active profile onto itself changes nothing, so it returns without a write or a
    // new revision. The comparison ignores case, so "desk" also matches an active "Desk".
    if (profile_ids_equal(id, store.active_profile)) return copy_of(active_profile_of(store));
    // A copy and not a reference, because push_back below may reallocate the profiles and the
    // configuration is moved into its new place.
    AppConfig config = active_profile_of(store).config;
    // An existing profile is overwritten without asking. It keeps its stored spelling of the id
    // and gets a higher revision; the active profile stays the same.
    if (ConfigProfile* existing = find_profile(store, id)) {
      existing->config = std::move(config);
      if (auto bumped = bump_revision(*existing); !bumped) return std::unexpected(bumped.error());
      return commit(paths, store, copy_of(*existing));
    }
    // The limit applies only when a profile is added, so overwriting still works in a full store.
    if (store.profiles.size() >= kMaxProfiles) return limit_reached(id);
    store.profiles.push_back({std::string(id), 1, std::move(config)});
    return commit(paths, store, copy_of(store.profiles.back()));
  });
}

std::expected<ProfileChange, ConfigError> create_profile(const ConfigPaths& paths,
                                                         std::string_view id, bool activate) {
  if (auto valid = validate_profile_id(id); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<ProfileChange, ConfigError> {
    if (find_profile(store, id))
      return fail("config profile " + std::string(id) + " already exists");
    if (store.profiles.size() >= kMaxProfiles) return limit_reached(id);
    // The new element, with its own copy of the configuration, is complete before push_back can
    // move the old ones. This must come before the switch below: until the profile is in the list,
    // active_profile_of would not find the new id.
    store.profiles.push_back({std::string(id), 1, active_profile_of(store).config});
    if (activate) store.active_profile = id;
    const ConfigProfile& created = store.profiles.back();
    // The id was not in the store before, so it equals the active id only when `activate` was set.
    return commit(paths, store,
                  ProfileChange{copy_of(created), profile_ids_equal(store.active_profile, id)});
  });
}

std::expected<ProfileChange, ConfigError> remove_profile(const ConfigPaths& paths,
                                                         std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<ProfileChange, ConfigError> {
    const ConfigProfile* found = find_profile(store, id);
    if (!found) return missing(id);
    // A store without profiles fails validation, so the last one has to stay.
    if (store.profiles.size() == 1) return fail("cannot delete the last config profile");
    // The index and the active flag are taken before the erase, which invalidates `found`.
    const auto position = static_cast<std::size_t>(found - store.profiles.data());
    const bool was_active = profile_ids_equal(found->id, store.active_profile);
    store.profiles.erase(store.profiles.begin() + static_cast<std::ptrdiff_t>(position));
    // The profile before the removed one becomes active, or the new first one if the first was
    // removed. Removing index 2 activates index 1; removing index 0 activates the profile that was
    // at index 1.
    if (was_active) store.active_profile = store.profiles[position == 0 ? 0 : position - 1].id;
    return commit(paths, store, ProfileChange{copy_of(active_profile_of(store)), was_active});
  });
}

std::expected<void, ConfigError> delete_profile(const ConfigPaths& paths, std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return valid;
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<void, ConfigError> {
    // Since the active profile is refused here and is always in the store, this operation cannot
    // empty the store and needs no check for the last profile.
    if (profile_ids_equal(id, store.active_profile))
      return fail("cannot delete active config profile " + store.active_profile);
    const std::size_t removed = std::erase_if(store.profiles, [&](const ConfigProfile& profile) {
      return profile_ids_equal(profile.id, id);
    });
    if (removed == 0) return missing(id);
    return commit(paths, store);
  });
}

std::expected<ProfileChange, ConfigError> rename_profile(const ConfigPaths& paths,
                                                         std::string_view old_id,
                                                         std::string_view new_id) {
  if (auto valid = validate_profile_id(old_id); !valid) return std::unexpected(valid.error());
  if (auto valid = validate_profile_id(new_id); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<ProfileChange, ConfigError> {
    ConfigProfile* profile = find_profile(store, old_id);
    if (!profile) return missing(old_id);
    // The profile itself is left out of the comparison, so a change of case alone, such as "Desk"
    // to "desk", is allowed.
    for (const ConfigProfile& other : store.profiles)
      if (&other != profile && profile_ids_equal(other.id, new_id))
        return fail("config profile " + std::string(new_id) + " already exists");
    // Must be read before the id changes, or the renamed profile would no longer match the active
    // id.
    const bool was_active = profile_ids_equal(store.active_profile, profile->id);
    // An exact match, case included, has nothing to write and keeps its revision.
    if (profile->id == new_id) return ProfileChange{copy_of(*profile), was_active};
    profile->id = new_id;
    if (auto bumped = bump_revision(*profile); !bumped) return std::unexpected(bumped.error());
    // Without this the active id would name a profile that is gone, and the write would be refused
    // by validate_profiles.
    if (was_active) store.active_profile = new_id;
    return commit(paths, store, ProfileChange{copy_of(*profile), was_active});
  });
}

std::expected<LoadedProfile, ConfigError> activate_profile(const ConfigPaths& paths,
                                                           std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<LoadedProfile, ConfigError> {
    const ConfigProfile* profile = find_profile(store, id);
    if (!profile) return missing(id);
    // Takes the stored spelling, not the caller's. The profile's content is unchanged, so its
    // revision stays.
    store.active_profile = profile->id;
    return commit(paths, store, copy_of(*profile));
  });
}

// Does not use with_store, because load_profiles would migrate the legacy files when there is no
// store, and an unusable one would make the reset fail. A store file that exists but does not
// parse or validate is still an error here.
std::expected<LoadedProfile, ConfigError> reset_active_profile(const ConfigPaths& paths) {
  auto guard = lock_profiles();
  if (!guard) return std::unexpected(guard.error());
  auto existing = load_existing_profiles(paths);
  if (!existing) return std::unexpected(existing.error());
  ConfigProfiles store =
      *existing ? std::move(**existing) : new_profile_store(default_app_config());
  ConfigProfile& profile = active_profile_of(store);
  profile.config = default_app_config();
  // A store made just now starts at revision 1, so its first reset returns and writes revision 2.
  if (auto bumped = bump_revision(profile); !bumped) return std::unexpected(bumped.error());
  return commit(paths, store, copy_of(profile));
}

std::expected<ProfileChange, ConfigError> import_profile(const ConfigPaths& paths,
                                                         std::string_view id,
                                                         const AppConfig& config, bool replace,
                                                         bool activate) {
  if (auto valid = validate_profile_id(id); !valid) return std::unexpected(valid.error());
  if (auto valid = validate_app_config(config); !valid) return std::unexpected(valid.error());
  return with_store(paths, [&](ConfigProfiles& store) -> std::expected<ProfileChange, ConfigError> {
    ConfigProfile* profile = find_profile(store, id);
    if (profile) {
      if (!replace)
        return fail("config profile " + profile->id +
                    " already exists; use --replace to overwrite it");
      // Replacing raises the old revision instead of starting again at 1, so a caller that loaded
      // the profile before the import cannot save over it unnoticed.
      profile->config = config;
      if (auto bumped = bump_revision(*profile); !bumped) return std::unexpected(bumped.error());
    } else {
      if (store.profiles.size() >= kMaxProfiles) return limit_reached(id);
      // The pointer is taken from the element after it was added, so it stays valid for the rest
      // of the lambda, which adds no more.
      profile = &store.profiles.emplace_back(ConfigProfile{std::string(id), 1, config});
    }
    if (activate) store.active_profile = profile->id;
    // Compared with the store rather than copied from `activate`, because replacing the profile
    // that is already active reports true even when `activate` is false.
    return commit(
        paths, store,
        ProfileChange{copy_of(*profile), profile_ids_equal(store.active_profile, profile->id)});
  });
}

std::expected<void, ConfigError> set_auto_map_on_login(const ConfigPaths& paths, bool enabled) {
  return set_preference(paths, &ConfigProfiles::auto_map_on_login, enabled);
}

std::expected<void, ConfigError> set_launch_intro_disabled(const ConfigPaths& paths,
                                                           bool disabled) {
  return set_preference(paths, &ConfigProfiles::launch_intro_disabled, disabled);
}

// The target gets no check of its own here; retarget_active validates the whole configuration with
// the target in place.
std::expected<LoadedProfile, ConfigError> set_active_target(const ConfigPaths& paths,
                                                            std::string_view target) {
  return retarget_active(paths, std::string(target));
}

std::expected<LoadedProfile, ConfigError> clear_active_target(const ConfigPaths& paths) {
  return retarget_active(paths, std::nullopt);
}

}  // namespace vorn::config
