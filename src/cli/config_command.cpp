#include "cli/config_command.h"

#include "config/app_config_json.h"
#include "config/config_paths.h"
#include "config/file_storage.h"
#include "config/profile_operations.h"
#include "core/ascii.h"
#include "json/writer.h"
#include "platform/canonical_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "tray_host/signals.h"

namespace vorn::cli {
namespace {

using Args = std::span<const std::string>;

CommandError plain(std::string message) { return CommandError::plain(std::move(message)); }

std::unexpected<CommandError> config_failure(const config::ConfigError& error) {
  return std::unexpected(CommandError::from(error));
}

void print_line(const std::string& line) { platform::write_stdout(line + "\n"); }

// The subcommand's arguments: at most `allowed` (more prints the usage), the required ones
// present or the message for the first one missing.
std::expected<void, CommandError> expect_arguments(
    Args args, std::size_t allowed, std::initializer_list<std::string_view> missing) {
  if (args.size() > allowed) print_usage();
  std::size_t index = 0;
  for (const std::string_view message : missing) {
    if (args.size() <= index) return std::unexpected(plain(std::string(message)));
    ++index;
  }
  return {};
}

// Pulses the reload event after a saved change; the word for the result line.
std::expected<std::string, CommandError> reload_running_ui() {
  auto signaled = tray_host::signal_config_reload();
  if (!signaled) return std::unexpected(plain(std::move(signaled.error())));
  return *signaled ? "signaled" : "not-running";
}

std::string saved_line(std::string_view word, const config::LoadedProfile& profile) {
  return std::string(word) + profile.id + " revision=" + std::to_string(profile.revision);
}

// A change to the active profile: print its line with the reload result.
CommandResult print_with_reload(
    std::string_view word,
    const std::expected<config::LoadedProfile, config::ConfigError>& changed) {
  if (!changed) return config_failure(changed.error());
  auto reload = reload_running_ui();
  if (!reload) return std::unexpected(reload.error());
  print_line(saved_line(word, *changed) + " reload=" + *reload);
  return {};
}

CommandResult run_list(const config::ConfigPaths& paths) {
  auto store = config::list_profiles(paths);
  if (!store) return config_failure(store.error());
  std::vector<ProfileRow> rows;
  for (const config::ConfigProfile& profile : store->profiles)
    rows.push_back({profile.id == store->active_profile, profile.id, profile.revision});
  print_line(to_pretty_json(rows));
  return {};
}

CommandResult run_show(const config::ConfigPaths& paths, Args args) {
  if (args.size() > 1) print_usage();
  auto profile =
      args.empty() ? config::load_active_profile(paths) : config::load_profile(paths, args[0]);
  if (!profile) return config_failure(profile.error());
  print_line(config::serialize_app_config(profile->config));
  return {};
}

CommandResult run_import(const config::ConfigPaths& paths, Args args) {
  bool replace = false;
  bool activate = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--replace")
      replace = true;
    else if (args[i] == "--activate")
      activate = true;
    else
      print_usage();
  }
  if (auto given = expect_arguments(
          args, args.size(),
          {"config import requires a profile id", "config import requires a JSON file path"});
      !given)
    return std::unexpected(given.error());
  auto imported = config::read_config_file(platform::path_from_utf8(args[1]));
  if (!imported) return config_failure(imported.error());
  auto change = config::import_profile(paths, args[0], *imported, replace, activate);
  if (!change) return config_failure(change.error());
  std::string line = saved_line("imported=", change->profile);
  if (change->active) {
    auto reload = reload_running_ui();
    if (!reload) return std::unexpected(reload.error());
    line += " reload=" + *reload;
  }
  print_line(line);
  return {};
}

CommandResult run_export(const config::ConfigPaths& paths, Args args) {
  if (args.size() > 3 || (args.size() == 3 && args[2] != "--force")) print_usage();
  if (auto given = expect_arguments(
          args, 3,
          {"config export requires a profile id", "config export requires a JSON file path"});
      !given)
    return std::unexpected(given.error());
  const bool force = args.size() == 3;
  auto profile = config::load_profile(paths, args[0]);
  if (!profile) return config_failure(profile.error());
  const std::filesystem::path file = platform::path_from_utf8(args[1]);
  if (platform::file_exists(file)) {
    auto same = same_file_path(file, paths.profiles_path);
    if (!same) return std::unexpected(CommandError::from(same.error()));
    if (*same) return std::unexpected(plain("refusing to export over the config profile store"));
    if (!force)
      return std::unexpected(
          plain("refusing to overwrite " + args[1] + "; pass --force to replace it"));
  }
  auto written = force ? config::export_config_replacing(file, profile->config)
                       : config::export_config_new(file, profile->config);
  if (!written) return config_failure(written.error());
  print_line("exported=" + profile->id + " path=" + args[1]);
  return {};
}

CommandResult run_set_target(const config::ConfigPaths& paths, Args args) {
  if (auto given = expect_arguments(args, 1, {"config set-target requires a display id"}); !given)
    return std::unexpected(given.error());
  auto displays = display::list_displays();
  if (!displays) return std::unexpected(CommandError::from(displays.error()));
  const auto matches = filter_displays_by_id(*displays, args[0]);
  if (matches.empty())
    return std::unexpected(plain("active physical display id not found: " + args[0]));
  if (matches.size() > 1) return std::unexpected(plain("display id is ambiguous: " + args[0]));
  if (matches.front().virtual_display)
    return std::unexpected(plain("the saved target cannot be the VORN virtual display"));
  return print_with_reload("saved=", config::set_active_target(paths, args[0]));
}

CommandResult run_subcommand(const config::ConfigPaths& paths, std::string_view word, Args args) {
  if (word == "path") {
    if (!args.empty()) print_usage();
    print_line(config::path_text(paths.profiles_path));
    return {};
  }
  if (word == "list") {
    if (!args.empty()) print_usage();
    return run_list(paths);
  }
  if (word == "show") return run_show(paths, args);
  if (word == "save") {
    if (auto given = expect_arguments(args, 1, {"config save requires a profile id"}); !given)
      return std::unexpected(given.error());
    auto saved = config::save_profile_as(paths, args[0]);
    if (!saved) return config_failure(saved.error());
    print_line(saved_line("saved=", *saved));
    return {};
  }
  if (word == "import") return run_import(paths, args);
  if (word == "export") return run_export(paths, args);
  if (word == "activate") {
    if (auto given = expect_arguments(args, 1, {"config activate requires a profile id"}); !given)
      return std::unexpected(given.error());
    return print_with_reload("active=", config::activate_profile(paths, args[0]));
  }
  if (word == "delete") {
    if (auto given = expect_arguments(args, 1, {"config delete requires a profile id"}); !given)
      return std::unexpected(given.error());
    if (auto deleted = config::delete_profile(paths, args[0]); !deleted)
      return config_failure(deleted.error());
    print_line("deleted=" + args[0]);
    return {};
  }
  if (word == "reload") {
    if (!args.empty()) print_usage();
    auto reload = reload_running_ui();
    if (!reload) return std::unexpected(reload.error());
    print_line("reload=" + *reload);
    return {};
  }
  if (word == "set-target") return run_set_target(paths, args);
  if (word == "clear-target") {
    if (!args.empty()) print_usage();
    return print_with_reload("saved=", config::clear_active_target(paths));
  }
  if (word == "reset") {
    if (!args.empty()) print_usage();
    return print_with_reload("reset=", config::reset_active_profile(paths));
  }
  print_usage();
}

}  // namespace

CommandResult run_config_command(Args rest) {
  // The paths come first, so even a malformed subcommand reports that they cannot be built.
  auto paths = config::store_paths();
  if (!paths) return config_failure(paths.error());
  if (rest.empty()) print_usage();
  return run_subcommand(*paths, rest[0], rest.subspan(1));
}

std::expected<bool, platform::SystemError> same_file_path(const std::filesystem::path& a,
                                                          const std::filesystem::path& b) {
  auto first = platform::canonical_path(a);
  if (!first) return std::unexpected(first.error());
  auto second = platform::canonical_path(b);
  if (!second) return std::unexpected(second.error());
  return core::ascii_equal_ignoring_case(platform::path_to_utf8(*first),
                                         platform::path_to_utf8(*second));
}

std::vector<display::Display> filter_displays_by_id(const std::vector<display::Display>& displays,
                                                    std::string_view id) {
  std::vector<display::Display> matches;
  for (const display::Display& d : displays)
    if (core::ascii_equal_ignoring_case(d.id, id)) matches.push_back(d);
  return matches;
}

std::string to_pretty_json(const std::vector<ProfileRow>& rows) {
  json::Writer out(json::Layout::Pretty);
  out.begin_array();
  for (const ProfileRow& row : rows) {
    out.begin_object();
    out.field("active", row.active);
    out.field("id", row.id);
    out.field("revision", row.revision);
    out.end_object();
  }
  out.end_array();
  return out.take();
}

}  // namespace vorn::cli
