/*
 * Loads, checks and saves the profile store as one JSON file. load_profiles returns the existing
 * store, or builds the first one from the legacy configuration and writes it at once, so later
 * loads find a file. validate_profiles runs both after parsing and before writing, which lets the
 * rest of the code rely on unique ids and an active profile that exists. The functions here take
 * no lock; the profile operations hold it around them.
 */
#include "config/profile_store.h"

#include "config/app_config_json.h"
#include "config/config_validation.h"
#include "config/file_storage.h"
#include "config/legacy_migration.h"
#include "core/ascii.h"

namespace vorn::config {
namespace {

// The error text of validate_profile_id spells out this limit as a number, so both must change
// together.
constexpr std::size_t kMaxProfileIdBytes = 32;

constexpr json::Record kConfigProfile{"struct ConfigProfile", json::field<&ConfigProfile::id>("id"),
                                      json::field<&ConfigProfile::revision>("revision"),
                                      json::field<&ConfigProfile::config>("config")};

// The two flags may be left out because write_value omits them when they are false; the other
// fields are required.
constexpr json::Record kConfigProfiles{
    "struct ConfigProfiles",
    json::field<&ConfigProfiles::version>("version"),
    json::field<&ConfigProfiles::active_profile>("active_profile"),
    json::field<&ConfigProfiles::launch_intro_disabled>("launch_intro_disabled",
                                                        json::Presence::Defaulted),
    json::field<&ConfigProfiles::auto_map_on_login>("auto_map_on_login", json::Presence::Defaulted),
    json::field<&ConfigProfiles::profiles>("profiles")};

std::unexpected<ConfigError> fail(std::string message) {
  return std::unexpected(ConfigError{std::move(message)});
}

bool is_profile_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

// Counts and checks bytes, so a letter outside ASCII fails on its first byte. The empty id needs
// its own test, since the loop would accept it.
std::expected<void, ConfigError> validate_profile_id(std::string_view id) {
  bool valid = !id.empty() && id.size() <= kMaxProfileIdBytes;
  for (const char c : id) valid = valid && is_profile_id_byte(c);
  if (!valid)
    return fail(
        "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens");
  return {};
}

// Ids that differ only in case are the same profile. Folding ASCII letters is enough because valid
// ids contain no others.
bool profile_ids_equal(std::string_view a, std::string_view b) {
  return core::ascii_equal_ignoring_case(a, b);
}

// One body for both find_profile overloads: the pointer is const when the store is. front() stands
// inside decltype and is not evaluated, so an empty store is fine and gives null.
template <class Store>
auto* find_in(Store& store, std::string_view id) {
  decltype(&store.profiles.front()) found = nullptr;
  for (auto& profile : store.profiles)
    if (!found && profile_ids_equal(profile.id, id)) found = &profile;
  return found;
}

ConfigProfile* find_profile(ConfigProfiles& store, std::string_view id) {
  return find_in(store, id);
}

const ConfigProfile* find_profile(const ConfigProfiles& store, std::string_view id) {
  return find_in(store, id);
}

// Returns the first problem found. The profile operations depend on what this guarantees, above
// all active_profile_of, which does not check for a missing profile.
std::expected<void, ConfigError> validate_profiles(const ConfigProfiles& store) {
  if (store.version != kProfilesVersion)
    return fail("unsupported config profiles version " + std::to_string(store.version));
  if (store.profiles.empty()) return fail("config profiles must contain at least one profile");
  if (store.profiles.size() > kMaxProfiles)
    return fail("config profiles may contain at most " + std::to_string(kMaxProfiles) +
                " profiles");
  if (auto valid = validate_profile_id(store.active_profile); !valid) return valid;
  for (std::size_t i = 0; i < store.profiles.size(); ++i) {
    const ConfigProfile& profile = store.profiles[i];
    if (auto valid = validate_profile_id(profile.id); !valid) return valid;
    // Revisions start at 1 and only rise, so a zero did not come from the profile operations.
    if (profile.revision == 0)
      return fail("config profile " + profile.id + " has an invalid zero revision");
    // Compares each profile with those before it, so each pair is looked at once; "Desk" followed
    // by "desk" is a duplicate. The size check above keeps this small.
    for (std::size_t earlier = 0; earlier < i; ++earlier)
      if (profile_ids_equal(store.profiles[earlier].id, profile.id))
        return fail("config profile id " + profile.id + " is duplicated");
    if (auto valid = validate_app_config(profile.config); !valid) return valid;
  }
  // Comes after the loop, so the ids are known to be valid and unique and the lookup can match
  // just one profile.
  if (!find_profile(store, store.active_profile))
    return fail("active config profile " + store.active_profile + " does not exist");
  return {};
}

// The version and the two flags keep the defaults of ConfigProfiles. The configuration is not
// validated here; write_profiles does that before the store reaches the disk.
ConfigProfiles new_profile_store(AppConfig config) {
  ConfigProfiles store;
  store.active_profile = kDefaultProfileId;
  store.profiles.push_back({std::string(kDefaultProfileId), 1, std::move(config)});
  return store;
}

// Keeps three outcomes apart: an error, an empty optional when there is no file, and a valid
// store. A file that is unreadable or broken must stay an error, or the callers would take it for
// a missing one and write a new store over it.
std::expected<std::optional<ConfigProfiles>, ConfigError> load_existing_profiles(
    const ConfigPaths& paths) {
  auto bytes = read_file_if_present(paths.profiles_path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::optional<ConfigProfiles>();
  auto store = parse_profiles(**bytes);
  if (!store)
    return fail(path_text(paths.profiles_path) +
                " is not a valid VORN config profile store: " + store.error().to_display());
  if (auto valid = validate_profiles(*store); !valid) return std::unexpected(valid.error());
  return std::optional<ConfigProfiles>(std::move(*store));
}

// Can write the store file, so call it with the lock from lock_profiles held; otherwise two
// processes could both find no file and both create one.
std::expected<ConfigProfiles, ConfigError> load_profiles(const ConfigPaths& paths) {
  auto existing = load_existing_profiles(paths);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return std::move(**existing);
  auto migration = migrate_legacy_config(paths.legacy_path, legacy_v1_path(paths.legacy_path));
  if (!migration) return std::unexpected(migration.error());
  // A notice means a legacy file exists but was not used. Going on would write a default store,
  // and later loads would return that store without looking at the legacy file again.
  if (migration->notice) return fail("cannot initialize config profiles: " + *migration->notice);
  ConfigProfiles store = new_profile_store(std::move(migration->app_config));
  if (auto written = write_profiles(paths, store); !written)
    return std::unexpected(written.error());
  return store;
}

std::expected<void, ConfigError> write_profiles(const ConfigPaths& paths,
                                                const ConfigProfiles& store) {
  // Checked before anything touches the disk, so a store that load_existing_profiles would reject
  // does not replace a good file.
  if (auto valid = validate_profiles(store); !valid) return valid;
  if (auto folder = check_data_folder(paths.profiles_path); !folder) return folder;
  return write_json_atomically(paths.profiles_path, serialize_profiles(store), "config profiles",
                               "config profiles", true);
}

std::string serialize_profiles(const ConfigProfiles& store) { return json::to_text(store); }

// Checks only the form of the JSON. Limits, duplicate ids and the active profile are left to
// validate_profiles, which load_existing_profiles calls next.
std::expected<ConfigProfiles, json::Error> parse_profiles(std::string_view bytes) {
  return json::read_document<ConfigProfiles>(bytes);
}

void write_value(json::Writer& out, const ConfigProfile& profile) {
  out.begin_object();
  out.field("id", profile.id);
  out.field("revision", profile.revision);
  out.field("config", profile.config);
  out.end_object();
}

// Keys must match those in kConfigProfiles, or a written store could not be read back. With both
// flags false the object holds just the version, the active id and the profiles, and reading it
// gives false for both again.
void write_value(json::Writer& out, const ConfigProfiles& store) {
  out.begin_object();
  out.field("version", store.version);
  out.field("active_profile", store.active_profile);
  if (store.launch_intro_disabled) out.field("launch_intro_disabled", true);
  if (store.auto_map_on_login) out.field("auto_map_on_login", true);
  out.field("profiles", store.profiles);
  out.end_object();
}

json::Status read_value(json::Reader& in, ConfigProfile& out) {
  return kConfigProfile.read(in, out);
}

json::Status read_value(json::Reader& in, ConfigProfiles& out) {
  return kConfigProfiles.read(in, out);
}

}  // namespace vorn::config
