#include "cli/config_command.h"

#include <algorithm>
#include <array>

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

CommandResult run_show(const config::ConfigPaths& paths, const ConfigArguments& arguments) {
  auto profile = arguments.operands.empty() ? config::load_active_profile(paths)
                                            : config::load_profile(paths, arguments.operands[0]);
  if (!profile) return config_failure(profile.error());
  print_line(config::serialize_app_config(profile->config));
  return {};
}

CommandResult run_import(const config::ConfigPaths& paths, const ConfigArguments& arguments) {
  const std::vector<std::string>& args = arguments.operands;
  auto imported = config::read_config_file(platform::path_from_utf8(args[1]));
  if (!imported) return config_failure(imported.error());
  auto change =
      config::import_profile(paths, args[0], *imported, arguments.replace, arguments.activate);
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

CommandResult run_export(const config::ConfigPaths& paths, const ConfigArguments& arguments) {
  const std::vector<std::string>& args = arguments.operands;
  const bool force = arguments.force;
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

CommandResult run_set_target(const config::ConfigPaths& paths, std::string_view id) {
  auto displays = display::list_displays();
  if (!displays) return std::unexpected(CommandError::from(displays.error()));
  const auto matches = filter_displays_by_id(*displays, id);
  if (matches.empty())
    return std::unexpected(plain("active physical display id not found: " + std::string(id)));
  if (matches.size() > 1)
    return std::unexpected(plain("display id is ambiguous: " + std::string(id)));
  if (matches.front().virtual_display)
    return std::unexpected(plain("the saved target cannot be the VORN virtual display"));
  return print_with_reload("saved=", config::set_active_target(paths, id));
}

using Action = ConfigArguments::Action;

// What follows a subcommand's operands.
enum class Options { None, ImportFlags, Force };

struct Form {
  std::string_view word;
  Action action;
  std::size_t slots;                        // operands it takes at most
  std::array<std::string_view, 2> missing;  // one message per required operand, then empty
  Options options;
};

const Form kForms[] = {
    {"path", Action::Path, 0, {}, Options::None},
    {"list", Action::List, 0, {}, Options::None},
    {"show", Action::Show, 1, {}, Options::None},
    {"save", Action::Save, 1, {"config save requires a profile id"}, Options::None},
    {"import",
     Action::Import,
     2,
     {"config import requires a profile id", "config import requires a JSON file path"},
     Options::ImportFlags},
    {"export",
     Action::Export,
     2,
     {"config export requires a profile id", "config export requires a JSON file path"},
     Options::Force},
    {"activate", Action::Activate, 1, {"config activate requires a profile id"}, Options::None},
    {"delete", Action::Delete, 1, {"config delete requires a profile id"}, Options::None},
    {"reload", Action::Reload, 0, {}, Options::None},
    {"set-target",
     Action::SetTarget,
     1,
     {"config set-target requires a display id"},
     Options::None},
    {"clear-target", Action::ClearTarget, 0, {}, Options::None},
    {"reset", Action::Reset, 0, {}, Options::None},
};

// The options after the operands; false for anything the form does not take.
bool read_options(const Form& form, Args extra, ConfigArguments& arguments) {
  if (form.options == Options::Force) {
    if (extra.size() > 1 || (extra.size() == 1 && extra[0] != "--force")) return false;
    arguments.force = !extra.empty();
    return true;
  }
  for (const std::string& word : extra) {
    if (form.options == Options::ImportFlags && word == "--replace")
      arguments.replace = true;
    else if (form.options == Options::ImportFlags && word == "--activate")
      arguments.activate = true;
    else
      return false;
  }
  return true;
}

CommandResult run_parsed(const config::ConfigPaths& paths, const ConfigArguments& arguments) {
  const std::vector<std::string>& operands = arguments.operands;
  switch (arguments.action) {
    case Action::Path: print_line(config::path_text(paths.profiles_path)); return {};
    case Action::List: return run_list(paths);
    case Action::Show: return run_show(paths, arguments);
    case Action::Save: {
      auto saved = config::save_profile_as(paths, operands[0]);
      if (!saved) return config_failure(saved.error());
      print_line(saved_line("saved=", *saved));
      return {};
    }
    case Action::Import: return run_import(paths, arguments);
    case Action::Export: return run_export(paths, arguments);
    case Action::Activate:
      return print_with_reload("active=", config::activate_profile(paths, operands[0]));
    case Action::Delete:
      if (auto deleted = config::delete_profile(paths, operands[0]); !deleted)
        return config_failure(deleted.error());
      print_line("deleted=" + operands[0]);
      return {};
    case Action::Reload: {
      auto reload = reload_running_ui();
      if (!reload) return std::unexpected(reload.error());
      print_line("reload=" + *reload);
      return {};
    }
    case Action::SetTarget: return run_set_target(paths, operands[0]);
    case Action::ClearTarget:
      return print_with_reload("saved=", config::clear_active_target(paths));
    case Action::Reset: return print_with_reload("reset=", config::reset_active_profile(paths));
  }
  return usage_error();
}

}  // namespace

std::expected<ConfigArguments, CommandError> parse_config_arguments(Args rest) {
  if (rest.empty()) return usage_error();
  for (const Form& form : kForms) {
    if (form.word != rest[0]) continue;
    const Args args = rest.subspan(1);
    const std::size_t given = std::min(args.size(), form.slots);
    ConfigArguments arguments;
    arguments.action = form.action;
    if (!read_options(form, args.subspan(given), arguments)) return usage_error();
    if (given < form.missing.size() && !form.missing[given].empty())
      return std::unexpected(plain(std::string(form.missing[given])));
    arguments.operands.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(given));
    return arguments;
  }
  return usage_error();
}

CommandResult run_config_command(Args rest) {
  // The paths come first, so even a malformed subcommand reports that they cannot be built.
  auto paths = config::store_paths();
  if (!paths) return config_failure(paths.error());
  auto arguments = parse_config_arguments(rest);
  if (!arguments) return std::unexpected(arguments.error());
  return run_parsed(*paths, *arguments);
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
