#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "config/errors.h"
#include "platform/file_replace.h"

// Every configuration file is written the same way: its text and one line feed go to a new
// temporary file beside the destination, which is flushed and then swapped into place, so a
// reader sees the old file or the new one and never a part of either. Nothing here locks.

namespace vorn::config {

// A temporary file just created, open for writing.
struct TempConfig {
  std::filesystem::path path;
  platform::NewFile file;
};

// ".<destination name>.<process id>.<attempt>.tmp" in `folder`, created new. The attempt number
// is one process-wide counter; a name that exists is skipped, at most 32 times in a row.
std::expected<TempConfig, ConfigError> write_temp_config(const std::filesystem::path& folder,
                                                         const std::filesystem::path& destination);

// Moves the temporary file onto the destination, replacing it when it exists.
std::expected<void, ConfigError> replace_file_atomically(const std::filesystem::path& temp,
                                                         const std::filesystem::path& destination);
// Moves the temporary file to the destination only when nothing exists there.
std::expected<void, ConfigError> create_file_atomically(const std::filesystem::path& temp,
                                                        const std::filesystem::path& destination);

// Writes `document` (a record's JSON text) and one line feed to `destination`, replacing an
// existing file only when `replace` is set. The parent folder is created when missing. On
// failure the destination is as it was and the temporary file is gone.
std::expected<void, ConfigError> write_json_atomically(const std::filesystem::path& destination,
                                                       std::string_view document,
                                                       std::string_view parent_label,
                                                       std::string_view label, bool replace);

// The elevated tray writes in a folder the user can change: refuse to replace files through a
// data folder that is a symbolic link or junction.
std::expected<void, ConfigError> check_data_folder(const std::filesystem::path& destination);

// One configuration per file, as `vorn config export` writes it; does not validate.
std::expected<void, ConfigError> write_config_file(const std::filesystem::path& path,
                                                   const AppConfig& config, bool replace);
// Validates, then writes replacing an existing file.
std::expected<void, ConfigError> export_config_replacing(const std::filesystem::path& path,
                                                         const AppConfig& config);
// Validates, then writes only when no file exists at `path`.
std::expected<void, ConfigError> export_config_new(const std::filesystem::path& path,
                                                   const AppConfig& config);
// Reads, parses and validates one single-configuration file.
std::expected<AppConfig, ConfigError> read_config_file(const std::filesystem::path& path);

// The whole content of a file; the empty optional when it does not exist. Other failures are
// "could not read <path>: <error>".
std::expected<std::optional<std::string>, ConfigError> read_file_if_present(
    const std::filesystem::path& path);

}  // namespace vorn::config
