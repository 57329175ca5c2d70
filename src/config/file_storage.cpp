#include "config/file_storage.h"

#include <atomic>

#include "config/app_config_json.h"
#include "config/config_paths.h"
#include "config/config_validation.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/process_info.h"
#include "platform/read_file.h"

namespace vorn::config {
namespace {

constexpr int kTempAttempts = 32;

std::atomic<std::uint64_t> temp_attempt_counter{0};

std::unexpected<ConfigError> fail(std::string message) {
  return std::unexpected(ConfigError{std::move(message)});
}

// The destination's file name when it is valid Unicode, else "config.json".
std::string temp_base_name(const std::filesystem::path& destination) {
  const std::filesystem::path name = destination.filename();
  const std::string text = platform::path_to_utf8(name);
  if (name.empty() || platform::path_from_utf8(text) != name) return "config.json";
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
    const std::filesystem::path path =
        folder /
        platform::path_from_utf8("." + base + "." + pid + "." + std::to_string(n) + ".tmp");
    auto file = platform::NewFile::create_exclusive(path);
    if (file) return TempConfig{path, std::move(*file)};
    if (!platform::is_already_exists(file.error()))
      return fail("could not create temporary config " + path_text(path) + ": " +
                  file.error().to_display());
  }
  return fail("could not allocate a unique temporary config file");
}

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
  if (!folder.empty()) {
    if (auto made = platform::create_folders(folder); !made)
      return fail("could not create " + path_text(folder) + ": " + made.error().to_display());
  }
  auto temp = write_temp_config(folder, destination);
  if (!temp) return std::unexpected(temp.error());

  std::string text;
  text.reserve(document.size() + 1);
  text.append(document).push_back('\n');
  std::expected<void, platform::SystemError> written = temp->file.write_all(text);
  if (written) written = temp->file.flush_to_disk();
  temp->file.close();
  if (!written) {
    (void)platform::delete_file(temp->path);
    return fail("could not write temporary " + std::string(label) + " " + path_text(temp->path) +
                ": " + written.error().to_display());
  }
  auto swapped = swap_into_place(temp->path, destination, replace);
  if (!swapped) {
    if (!swapped.error().source_kept) (void)platform::delete_file(temp->path);
    return std::unexpected(swap_error(destination, replace, swapped.error()));
  }
  return {};
}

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
  if (platform::is_not_found(bytes.error())) return std::optional<std::string>();
  return fail(read_error(path, bytes.error()));
}

}  // namespace vorn::config
