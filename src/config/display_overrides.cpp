/*
 * Validates, edits, loads and saves the per-display corrections. The setters change a
 * DisplayOverrides in memory; nothing reaches the disk until save_display_overrides, which
 * validates the whole object, refuses a linked folder and then writes atomically.
 * load_display_overrides goes the other way, from bytes through the json records to the same
 * validation. Both lists treat ids that differ only in ASCII case as one display, so lookups,
 * removals and duplicate tests use ascii_equal_ignoring_case.
 */
#include "config/display_overrides.h"

#include <algorithm>
#include <cmath>

#include "config/config_paths.h"
#include "config/file_storage.h"
#include "config/geometry_json.h"
#include "config/text_rules.h"
#include "core/ascii.h"

namespace vorn::config {
namespace {

constexpr std::uint32_t kMinRefreshMillihz = 1000;
constexpr std::uint32_t kMaxRefreshMillihz = 1000000;
constexpr double kMinDiagonalMm = 10;
constexpr double kMaxDiagonalMm = 10000;
constexpr double kMmPerInch = 25.4;

constexpr json::Record kDisplayOverride{
    "struct DisplayOverride", json::field<&DisplayOverride::display_id>("display_id"),
    json::field<&DisplayOverride::diagonal_inches>("diagonal_inches"),
    json::field<&DisplayOverride::aspect_ratio>("aspect_ratio", json::Presence::Defaulted)};

constexpr json::Record kDisplayRefreshOverride{
    "struct DisplayRefreshOverride", json::field<&DisplayRefreshOverride::display_id>("display_id"),
    json::field<&DisplayRefreshOverride::refresh_millihz>("refresh_millihz")};

// Both lists may be missing from the file, which write_value relies on when it leaves out an empty
// refresh_rates.
constexpr json::Record kDisplayOverrides{
    "struct DisplayOverrides", json::field<&DisplayOverrides::version>("version"),
    json::field<&DisplayOverrides::displays>("displays", json::Presence::Defaulted),
    json::field<&DisplayOverrides::refresh_rates>("refresh_rates", json::Presence::Defaulted)};

std::unexpected<ConfigError> fail(std::string message) {
  return std::unexpected(ConfigError{std::move(message)});
}

bool in_refresh_range(std::uint32_t millihz) {
  return millihz >= kMinRefreshMillihz && millihz <= kMaxRefreshMillihz;
}

template <class Entry>
void remove_matching(std::vector<Entry>& entries, std::string_view display_id) {
  // Erases every match, not just the first; no match leaves the list as it is.
  std::erase_if(entries, [&](const Entry& entry) {
    return core::ascii_equal_ignoring_case(entry.display_id, display_id);
  });
}

// The refresh list's three rules share one message.
bool refresh_entries_valid(const std::vector<DisplayRefreshOverride>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (is_blank(entries[i].display_id) || !in_refresh_range(entries[i].refresh_millihz))
      return false;
    // Compares with the earlier entries only, so each pair is met once; "DP-1" and "dp-1" count as
    // duplicates.
    for (std::size_t earlier = 0; earlier < i; ++earlier)
      if (core::ascii_equal_ignoring_case(entries[earlier].display_id, entries[i].display_id))
        return false;
  }
  return true;
}

}  // namespace

std::expected<void, ConfigError> validate_display_override(
    std::string_view display_id, double diagonal_inches,
    const std::optional<AspectRatio>& aspect_ratio) {
  if (is_blank(display_id)) return fail("display override id cannot be empty");
  const double mm = diagonal_inches * kMmPerInch;
  if (!std::isfinite(mm) || !(mm >= kMinDiagonalMm && mm <= kMaxDiagonalMm))
    return fail("display diagonal must be between 10 and 10000 millimetres");
  // An unset ratio is valid; a set one needs both sides above zero, so 16:0 is refused.
  if (aspect_ratio && (aspect_ratio->width == 0 || aspect_ratio->height == 0))
    return fail("display override aspect ratio dimensions must be positive");
  return {};
}

std::expected<void, ConfigError> validate_display_overrides(const DisplayOverrides& overrides) {
  if (overrides.version != kDisplayOverridesVersion)
    return fail("unsupported display override version " + std::to_string(overrides.version));
  if (!refresh_entries_valid(overrides.refresh_rates))
    return fail("Invalid or duplicate display refresh override");
  // Tested before the pairwise loop, which at 256 entries makes at most 32640 id comparisons.
  if (overrides.displays.size() > kMaxDisplayOverrides) return fail("too many display overrides");
  for (std::size_t i = 0; i < overrides.displays.size(); ++i) {
    const DisplayOverride& entry = overrides.displays[i];
    if (auto valid =
            validate_display_override(entry.display_id, entry.diagonal_inches, entry.aspect_ratio);
        !valid)
      return valid;
    for (std::size_t earlier = 0; earlier < i; ++earlier)
      if (core::ascii_equal_ignoring_case(overrides.displays[earlier].display_id, entry.display_id))
        return fail("duplicate display override id " + entry.display_id);
  }
  return {};
}

std::expected<void, ConfigError> DisplayOverrides::set_display_override(
    std::string_view display_id, double diagonal_inches, std::optional<AspectRatio> aspect_ratio) {
  // Validated before anything is touched, so a refused entry leaves the list unchanged.
  if (auto valid = validate_display_override(display_id, diagonal_inches, aspect_ratio); !valid)
    return valid;
  auto existing = std::find_if(displays.begin(), displays.end(), [&](const DisplayOverride& e) {
    return core::ascii_equal_ignoring_case(e.display_id, display_id);
  });
  // The whole entry is replaced: passing no aspect ratio clears a stored one. The id is copied
  // before the old entry is overwritten, so `display_id` may view the stored id.
  DisplayOverride entry{std::string(display_id), diagonal_inches, aspect_ratio};
  if (existing != displays.end())
    *existing = std::move(entry);
  else
    displays.push_back(std::move(entry));
  // Sorting on the lowercased id puts "a2" before "B1", which a plain byte comparison would not,
  // since 'B' precedes 'a' in ASCII.
  std::stable_sort(
      displays.begin(), displays.end(), [](const DisplayOverride& a, const DisplayOverride& b) {
        return core::ascii_lowercase(a.display_id) < core::ascii_lowercase(b.display_id);
      });
  return {};
}

std::expected<void, ConfigError> DisplayOverrides::set_refresh_override(
    std::string_view display_id, std::optional<std::uint32_t> millihz) {
  // Rejecting the rate before the removal keeps the old entry in place on failure. Passing no rate
  // skips this test and only removes.
  if (millihz && !in_refresh_range(*millihz))
    return fail("Refresh rate is outside the supported range");
  remove_matching(refresh_rates, display_id);
  if (millihz) refresh_rates.push_back({std::string(display_id), *millihz});
  return {};
}

void DisplayOverrides::remove_display_override(std::string_view display_id) {
  remove_matching(displays, display_id);
}

std::expected<LoadedDisplayOverrides, ConfigError> load_display_overrides(
    const std::filesystem::path& path) {
  // The result has two levels: an error means the read failed, an empty optional that the file
  // does not exist, and only the first is passed on as an error.
  auto bytes = read_file_if_present(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return LoadedDisplayOverrides{};
  // Parse and validation failures both end in a success value with default overrides and a notice,
  // so the caller can go on without the file.
  auto notice = [&](const std::string& detail) {
    return LoadedDisplayOverrides{
        {}, path_text(path) + " is invalid and was left unchanged: " + detail};
  };
  auto overrides = json::read_document<DisplayOverrides>(**bytes);
  if (!overrides) return notice(overrides.error().to_display());
  if (auto valid = validate_display_overrides(*overrides); !valid)
    return notice(valid.error().message);
  return LoadedDisplayOverrides{std::move(*overrides), std::nullopt};
}

std::expected<void, ConfigError> save_display_overrides(const std::filesystem::path& path,
                                                        const DisplayOverrides& overrides) {
  // Applies the same rules as loading, so nothing is written that those rules would turn into a
  // notice later.
  if (auto valid = validate_display_overrides(overrides); !valid) return valid;
  // write_json_atomically does not test for a linked folder itself, so this has to come before it.
  if (auto folder = check_data_folder(path); !folder) return folder;
  return write_json_atomically(path, json::to_text(overrides), "display override",
                               "display overrides", true);
}

void write_value(json::Writer& out, const DisplayOverride& entry) {
  out.begin_object();
  out.field("display_id", entry.display_id);
  out.field("diagonal_inches", entry.diagonal_inches);
  out.optional_field("aspect_ratio", entry.aspect_ratio);
  out.end_object();
}

void write_value(json::Writer& out, const DisplayRefreshOverride& entry) {
  out.begin_object();
  out.field("display_id", entry.display_id);
  out.field("refresh_millihz", entry.refresh_millihz);
  out.end_object();
}

void write_value(json::Writer& out, const DisplayOverrides& overrides) {
  out.begin_object();
  out.field("version", overrides.version);
  out.field("displays", overrides.displays);
  // An empty refresh list is left out, while displays is written even when empty; the reader
  // accepts the missing key.
  if (!overrides.refresh_rates.empty()) out.field("refresh_rates", overrides.refresh_rates);
  out.end_object();
}

json::Status read_value(json::Reader& in, DisplayOverride& out) {
  return kDisplayOverride.read(in, out);
}

json::Status read_value(json::Reader& in, DisplayRefreshOverride& out) {
  return kDisplayRefreshOverride.read(in, out);
}

json::Status read_value(json::Reader& in, DisplayOverrides& out) {
  return kDisplayOverrides.read(in, out);
}

}  // namespace vorn::config
