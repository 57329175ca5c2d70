/*
 * Reads configuration files and writes them so that the destination changes in one step.
 * write_json_atomically is the centre: it creates the folder, clears leftovers of dead processes,
 * writes and flushes a temporary beside the destination, closes it and swaps it in. The exports
 * validate a configuration and then go through write_config_file to reach it. Temporary names
 * carry the base name, the process id and a counter; write_temp_config builds that form and
 * temp_creator takes it apart, so the two must change together.
 */
#include "config/file_storage.h"

#include <algorithm>
#include <atomic>

#include "config/app_config_json.h"
#include "config/config_paths.h"
#include "config/config_validation.h"
#include "core/parse_int.h"
#include "core/utf.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/process_info.h"
#include "platform/read_file.h"

namespace vorn::config {
namespace {

constexpr int kTempAttempts = 32;

// Shared by all threads of the process; fetch_add gives each attempt its own number, so two
// writers here do not compete for one name.
std::atomic<std::uint64_t> temp_attempt_counter{0};

std::unexpected<ConfigError> fail(std::string message) {
  return std::unexpected(ConfigError{std::move(message)});
}

// The destination's file name when it is valid Unicode, else "config.json".
std::string temp_base_name(const std::filesystem::path& destination) {
  const std::filesystem::path name = destination.filename();
  const std::string text = platform::path_to_utf8(name);
  // POSIX names are bytes and pass the round trip unchanged, so the text is checked too.
  if (name.empty() || platform::path_from_utf8(text) != name || !core::is_valid_utf8(text))
    return "config.json";
  return text;
}

std::string read_error(const std::filesystem::path& path, const platform::SystemError& error) {
  return "could not read " + path_text(path) + ": " + error.to_display();
}

std::expected<void, platform::SwapFailure> swap_into_place(const std::filesystem::path& temp,
                                                           const std::filesystem::path& destination,
                                                           bool replace) {
  return replace ? platform::replace_file(temp, destination)
                 : platform::move_file_new(temp, destination);
}

// The creating process of a temporary `.<base>.<pid>.<n>.tmp`, or nothing for another name.
std::optional<std::uint32_t> temp_creator(std::string_view name, std::string_view base) {
  const std::string prefix = "." + std::string(base) + ".";
  constexpr std::string_view kSuffix = ".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return std::nullopt;
  // ".config.json.1234.7.tmp" leaves "1234.7". In ".config.json.tmp" prefix and suffix share a dot
  // and the count wraps to the maximum; substr then stops at the end, leaving "tmp", which the dot
  // test rejects.
  name = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  // Both parts need at least one digit and nothing else, so "1234." and "1234.7.8" are not taken
  // for temporaries.
  if (!digits(name.substr(0, dot)) || !digits(name.substr(dot + 1))) return std::nullopt;
  const auto pid = core::parse_u64(name.substr(0, dot));
  // The id is returned in 32 bits; a larger number must not be cut down to some other process's
  // id.
  if (!pid || *pid > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(*pid);
}

// A writer killed between creating its temporary and the swap leaves it behind: removes the
// temporaries of this destination whose creating process is gone. A live writer's stays.
void remove_dead_writers_temporaries(const std::filesystem::path& folder,
                                     const std::filesystem::path& destination) {
  // Must be the base write_temp_config uses, or no leftover would match.
  const std::string base = temp_base_name(destination);
  auto listing = platform::list_folder(folder.empty() ? std::filesystem::path(".") : folder);
  // Cleaning up is optional: a folder that cannot be listed, like a failed delete below, does not
  // stop the write.
  if (!listing) return;
  for (const platform::FolderEntry& entry : listing->entries) {
    if (entry.kind != platform::FolderEntry::Kind::File || !entry.name_is_unicode) continue;
    // The last write time goes along with the id because systems reuse ids: a running process may
    // be a later one that did not write this file.
    const auto creator = temp_creator(entry.name, base);
    if (!creator || platform::process_may_have_written(*creator, entry.last_write_unix_ms))
      continue;
    (void)platform::delete_file(folder / platform::path_from_utf8(entry.name));
  }
}

ConfigError swap_error(const std::filesystem::path& destination, bool replace,
                       const platform::SwapFailure& failure) {
  return {std::string(replace ? "could not atomically replace " : "could not atomically create ") +
          path_text(destination) + ": " + failure.error.to_display()};
}

}  // namespace

std::expected<TempConfig, ConfigError> write_temp_config(const std::filesystem::path& folder,
                                                         const std::filesystem::path& destination) {
  const std::string base = temp_base_name(destination);
  const std::string pid = std::to_string(platform::current_process_id());
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const std::uint64_t n = temp_attempt_counter.fetch_add(1);
    // Process 1234 with n = 0 and destination config-v2.json gets ".config-v2.json.1234.0.tmp".
    const std::filesystem::path path =
        folder /
        platform::path_from_utf8("." + base + "." + pid + "." + std::to_string(n) + ".tmp");
    auto file = platform::NewFile::create_exclusive(path);
    // The file is handed over open; the caller must close it and then swap or delete it.
    if (file) return TempConfig{path, std::move(*file)};
    // Only a name already taken is worth another number; any other error ends the loop at once.
    if (!platform::is_already_exists(file.error()))
      return fail("could not create temporary config " + path_text(path) + ": " +
                  file.error().to_display());
  }
  return fail("could not allocate a unique temporary config file");
}

// Does not delete `temp` when the swap fails; that is left to the caller.
std::expected<void, ConfigError> replace_file_atomically(const std::filesystem::path& temp,
                                                         const std::filesystem::path& destination) {
  auto swapped = swap_into_place(temp, destination, true);
  if (!swapped) return std::unexpected(swap_error(destination, true, swapped.error()));
  return {};
}

std::expected<void, ConfigError> create_file_atomically(const std::filesystem::path& temp,
                                                        const std::filesystem::path& destination) {
  auto moved = swap_into_place(temp, destination, false);
  if (!moved) return std::unexpected(swap_error(destination, false, moved.error()));
  return {};
}

std::expected<void, ConfigError> write_json_atomically(const std::filesystem::path& destination,
                                                       std::string_view document,
                                                       std::string_view parent_label,
                                                       std::string_view label, bool replace) {
  if (!destination.has_filename())
    return fail(std::string(parent_label) + " path has no parent directory");
  const std::filesystem::path folder = destination.parent_path();
  // A bare file name has no parent: no folder is created and the temporary goes into the current
  // directory.
  if (!folder.empty()) {
    if (auto made = platform::create_folders(folder); !made)
      return fail("could not create " + path_text(folder) + ": " + made.error().to_display());
  }
  remove_dead_writers_temporaries(folder, destination);
  // The temporary lies in the destination's own folder, so the swap does not have to cross file
  // systems, where a rename is not atomic.
  auto temp = write_temp_config(folder, destination);
  if (!temp) return std::unexpected(temp.error());

  std::string text;
  text.reserve(document.size() + 1);
  // Documents arrive without a final line feed; the file gets one here.
  text.append(document).push_back('\n');
  std::expected<void, platform::SystemError> written = temp->file.write_all(text);
  // Flushed before the swap, or a power loss could leave the destination's name on data that never
  // reached the disk.
  if (written) written = temp->file.flush_to_disk();
  // Closed on success and failure alike before the delete or swap, as Windows can refuse either on
  // an open file.
  temp->file.close();
  if (!written) {
    (void)platform::delete_file(temp->path);
    return fail("could not write temporary " + std::string(label) + " " + path_text(temp->path) +
                ": " + written.error().to_display());
  }
  auto swapped = swap_into_place(temp->path, destination, replace);
  if (!swapped) {
    // With source_kept set the temporary stays on disk, otherwise it is deleted; the caller gets
    // the same error either way.
    if (!swapped.error().source_kept) (void)platform::delete_file(temp->path);
    return std::unexpected(swap_error(destination, replace, swapped.error()));
  }
  return {};
}

// Looks at the immediate parent only; a path without one passes.
std::expected<void, ConfigError> check_data_folder(const std::filesystem::path& destination) {
  const std::filesystem::path folder = destination.parent_path();
  if (folder.empty()) return {};
  auto link = platform::is_link(folder);
  if (!link) return fail(read_error(folder, link.error()));
  if (*link)
    return fail(path_text(folder) +
                " is a symbolic link or junction; configuration files there are not replaced");
  return {};
}

// Writes what it is given; validation is the caller's part, as in both exports.
std::expected<void, ConfigError> write_config_file(const std::filesystem::path& path,
                                                   const AppConfig& config, bool replace) {
  return write_json_atomically(path, serialize_app_config(config), "config", "config", replace);
}

std::expected<void, ConfigError> export_config_replacing(const std::filesystem::path& path,
                                                         const AppConfig& config) {
  if (auto valid = validate_app_config(config); !valid) return std::unexpected(valid.error());
  return write_config_file(path, config, true);
}

std::expected<void, ConfigError> export_config_new(const std::filesystem::path& path,
                                                   const AppConfig& config) {
  if (auto valid = validate_app_config(config); !valid) return std::unexpected(valid.error());
  return write_config_file(path, config, false);
}

std::expected<AppConfig, ConfigError> read_config_file(const std::filesystem::path& path) {
  // A missing file is an error here, unlike in read_file_if_present.
  auto bytes = platform::read_file_text(path);
  if (!bytes) return fail(read_error(path, bytes.error()));
  auto config = parse_app_config(*bytes);
  if (!config)
    return fail(path_text(path) +
                " is not a valid VORN configuration: " + config.error().to_display());
  if (auto valid = validate_app_config(*config); !valid) return std::unexpected(valid.error());
  return std::move(*config);
}

std::expected<std::optional<std::string>, ConfigError> read_file_if_present(
    const std::filesystem::path& path) {
  auto bytes = platform::read_file_text(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  // An empty optional means there is no file; a file that exists but has no content still gives a
  // set optional.
  if (platform::is_not_found(bytes.error())) return std::optional<std::string>();
  return fail(read_error(path, bytes.error()));
}

}  // namespace vorn::config
