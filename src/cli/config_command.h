#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "display/display.h"
#include "platform/system_error.h"

namespace vorn::cli {

// One `vorn config` command as its arguments give it.
struct ConfigArguments {
  enum class Action {
    Path,
    List,
    Show,
    Save,
    Import,
    Export,
    Activate,
    Delete,
    Reload,
    SetTarget,
    ClearTarget,
    Reset,
  };
  Action action = Action::Path;
  std::vector<std::string> operands;  // profile id, file or display id, in their order
  bool replace = false;               // import
  bool activate = false;              // import
  bool force = false;                 // export
};

// Checks the arguments after "config" before anything is read. A word or option out of place, or
// one too many, is the usage error; a missing operand is a plain-message error naming it.
std::expected<ConfigArguments, CommandError> parse_config_arguments(
    std::span<const std::string> rest);

// `vorn config ...`: the profile store from the command line; `rest` are the arguments after
// "config".
CommandResult run_config_command(std::span<const std::string> rest);

// Whether two existing paths name the same file: their canonical absolute forms as text, equal
// ignoring the case of A-Z. A path that cannot be resolved is an error.
std::expected<bool, platform::SystemError> same_file_path(const std::filesystem::path& a,
                                                          const std::filesystem::path& b);

// The displays whose id equals `id` ignoring the case of A-Z, in list order.
std::vector<display::Display> filter_displays_by_id(const std::vector<display::Display>& displays,
                                                    std::string_view id);

// One row of `vorn config list`.
struct ProfileRow {
  bool active = false;
  std::string id;
  std::uint64_t revision = 0;
};

// The rows as one pretty JSON array (members "active", "id", "revision"), no final line feed.
std::string to_pretty_json(const std::vector<ProfileRow>& rows);

}  // namespace vorn::cli
