/*
 * Produces the configuration to start with: from the version 2 file if there is one, else
 * converted from the version 1 file and saved as version 2, else the defaults. Content that cannot
 * be used is not an error: it yields the defaults and a notice, and that file stays as it is.
 * Errors are returned only when a file cannot be read or the converted one cannot be saved. After
 * a successful conversion the next call finds the version 2 file and no longer looks at the old
 * one.
 */
#include "config/legacy_migration.h"

#include "config/app_config_json.h"
#include "config/config_paths.h"
#include "config/config_validation.h"
#include "config/file_storage.h"
#include "config/geometry_json.h"
#include "config/group_json.h"
#include "config/sizing.h"
#include "config/text_rules.h"

namespace vorn::config {
namespace {

// Read in a first pass over the bytes, so a file of version 3 is reported as unsupported and not
// as malformed because of keys this code does not know.
struct VersionHeader {
  std::uint32_t version = 0;
};

// Only the version; every other key is skipped, so any layout's header can be read.
constexpr json::Record kVersionHeader =
    json::Record{"struct VersionHeader", json::field<&VersionHeader::version>("version")}
        .skip_unknown_keys();

json::Status read_value(json::Reader& in, VersionHeader& out) {
  return kVersionHeader.read(in, out);
}

// Only the version has to be present: {"version": 1} is a complete file and converts to a mirror
// group without a target.
constexpr json::Record kLegacyAppConfig{
    "struct LegacyAppConfig", json::field<&LegacyAppConfig::version>("version"),
    json::field<&LegacyAppConfig::target_id>("target_id", json::Presence::Defaulted),
    json::field<&LegacyAppConfig::reference_source>("reference_source", json::Presence::Defaulted),
    json::field<&LegacyAppConfig::sizing>("sizing", json::Presence::Defaulted)};

std::string invalid_notice(const std::filesystem::path& path, const std::string& detail) {
  return path_text(path) + " is invalid and was left unchanged: " + detail;
}

std::string unsupported_notice(const std::filesystem::path& path, std::uint32_t version) {
  return path_text(path) + " uses unsupported config version " + std::to_string(version) +
         " and was left unchanged";
}

// A normal result, not an error, so the caller goes on with the defaults and can show the notice.
LegacyMigration unused(std::string notice) { return {default_app_config(), std::move(notice)}; }

// The checks the older program made on its own file.
std::optional<std::string> legacy_check_failure(const LegacyAppConfig& legacy) {
  // A missing target is accepted; one that is present but blank is not.
  if (legacy.target_id && is_blank(*legacy.target_id)) return "legacy target id cannot be empty";
  if (legacy.reference_source) {
    const auto* display = std::get_if<ReferenceSource::Display>(&legacy.reference_source->value);
    if (display && is_blank(display->id)) return "legacy reference display id cannot be empty";
  }
  if (legacy.sizing) {
    // The computed mode is thrown away. What counts is whether these parameters give one at all.
    if (auto mode = compute_virtual_mode(*legacy.sizing); !mode)
      return "legacy sizing parameters are invalid: " + mode.error().message;
  }
  return std::nullopt;
}

LegacyMigration from_v2(const std::filesystem::path& path, std::string_view bytes) {
  auto header = json::read_document<VersionHeader>(bytes);
  if (!header) return unused(invalid_notice(path, header.error().to_display()));
  if (header->version != 2) return unused(unsupported_notice(path, header->version));
  auto config = parse_app_config(bytes);
  if (!config) return unused(invalid_notice(path, config.error().to_display()));
  // Parsing and validation are separate steps, since text that parses can still break the rules of
  // a configuration.
  if (auto valid = validate_app_config(*config); !valid)
    return unused(invalid_notice(path, valid.error().message));
  return {std::move(*config), std::nullopt};
}

std::expected<LegacyMigration, ConfigError> from_v1(const std::filesystem::path& v1_path,
                                                    std::string_view bytes,
                                                    const std::filesystem::path& v2_path) {
  auto header = json::read_document<VersionHeader>(bytes);
  if (!header) return unused(invalid_notice(v1_path, header.error().to_display()));
  if (header->version != 1) return unused(unsupported_notice(v1_path, header->version));
  auto legacy = json::read_document<LegacyAppConfig>(bytes);
  if (!legacy) return unused(invalid_notice(v1_path, legacy.error().to_display()));
  if (auto failure = legacy_check_failure(*legacy))
    return unused(invalid_notice(v1_path, *failure));
  AppConfig config = convert_legacy_config(*legacy);
  // The folder check comes before the write, and `written` carries whichever step failed into the
  // one message below. The export validates the converted configuration first, so an invalid one
  // is reported as a failed migration.
  auto written = check_data_folder(v2_path);
  if (written) written = export_config_replacing(v2_path, config);
  if (!written)
    return std::unexpected(ConfigError{"could not migrate " + path_text(v1_path) + " to " +
                                       path_text(v2_path) + ": " + written.error().message});
  return LegacyMigration{std::move(config), std::nullopt};
}

}  // namespace

json::Status read_value(json::Reader& in, LegacyAppConfig& out) {
  return kLegacyAppConfig.read(in, out);
}

std::expected<LegacyMigration, ConfigError> migrate_legacy_config(
    const std::filesystem::path& v2_path, const std::filesystem::path& v1_path) {
  // Two layers: the outer one fails when the file cannot be read, the inner one is empty when it
  // does not exist.
  auto v2 = read_file_if_present(v2_path);
  if (!v2) return std::unexpected(v2.error());
  // Any existing version 2 file settles the matter. If it is empty or invalid the result is the
  // defaults, not a fallback to version 1.
  if (*v2) return from_v2(v2_path, **v2);
  auto v1 = read_file_if_present(v1_path);
  if (!v1) return std::unexpected(v1.error());
  if (*v1) return from_v1(v1_path, **v1, v2_path);
  return LegacyMigration{default_app_config(), std::nullopt};
}

AppConfig convert_legacy_config(const LegacyAppConfig& legacy) {
  GroupConfig group;
  group.id = 0;
  group.route.value = GroupRouteConfig::Mirror{legacy.target_id};
  group.reference_source = legacy.reference_source;
  group.sizing = legacy.sizing;
  AppConfig config;
  // Fixed at 2 whatever the old file says, because from_v2 refuses every other number on the next
  // load.
  config.version = 2;
  config.groups.push_back(std::move(group));
  // Has to name the id of the one group added above.
  config.selected_group_id = 0;
  return config;
}

}  // namespace vorn::config
