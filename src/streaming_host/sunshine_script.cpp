/*
 * Runs the management script through PowerShell to start one instance or stop them all, and judges
 * the outcome. A run finds the script, builds the command line and a reduced environment, captures
 * the output, and passes it to the result functions, which combine the parsed answer with the exit
 * code. Failures travel upward as display text, and no state is kept between calls.
 */
#include "streaming_host/sunshine_script.h"

#include <system_error>

#include "core/ascii.h"
#include "platform/path_text.h"
#include "platform/system_folder.h"
#include "streaming_host/script_response.h"

namespace vorn::streaming_host {
namespace {

constexpr std::string_view kScriptFolder = "installer";
constexpr std::string_view kScriptName = "manage-sunshine-instance.ps1";

std::filesystem::path powershell_folder(const std::filesystem::path& system_folder) {
  return system_folder / "WindowsPowerShell" / "v1.0";
}

// No separator follows the last folder, and the text is empty for an empty list.
std::string path_list(const std::vector<std::filesystem::path>& folders) {
  std::string out;
  for (const auto& folder : folders) {
    if (!out.empty()) out += platform::search_path_separator();
    out += platform::path_to_utf8(folder);
  }
  return out;
}

// Sets `name` (any ASCII case) to `value`, keeping its place and spelling, or appends it.
void replace_variable(std::vector<platform::EnvironmentVariable>& environment,
                      std::string_view name, const std::string& value) {
  // The loop does not stop at the first match: if the block holds both "Path" and "PATH", both get
  // the new value and no old one survives.
  bool found = false;
  for (auto& variable : environment) {
    if (!core::ascii_equal_ignoring_case(variable.name, name)) continue;
    variable.value = value;
    found = true;
  }
  if (!found) environment.push_back({std::string(name), value});
}

// The pointer refers into `environment` and is valid only until that vector is changed; null means
// the variable is absent.
const std::string* find_variable(const std::vector<platform::EnvironmentVariable>& environment,
                                 std::string_view name) {
  for (const auto& variable : environment)
    if (core::ascii_equal_ignoring_case(variable.name, name)) return &variable.value;
  return nullptr;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// One run of the script; `launch_failure` prefixes a failure to start PowerShell.
std::expected<platform::ProcessOutput, std::string> run_script(
    const ScriptLocations& locations, const std::optional<SunshineStart>& start,
    std::string_view launch_failure) {
  auto script = sunshine_script_path(locations);
  // Returned without `launch_failure`, since PowerShell was not yet involved and the text already
  // names the problem.
  if (!script) return std::unexpected(script.error());
  const auto system_folder = platform::system_folder();
  if (!system_folder) return std::unexpected(std::string(launch_failure) + system_folder.error());
  platform::ProcessRun run = powershell_command(*system_folder, *script, start);
  run.working_directory = script->parent_path();
  run.environment = script_environment(*system_folder, platform::current_environment());
  auto output = platform::run_captured(run);
  // This covers only a run that could not be carried out. A script that ran and failed still
  // yields output here and is judged later by its exit code and answer.
  if (!output) return std::unexpected(std::string(launch_failure) + output.error().to_display());
  return std::move(*output);
}

// The answer of a run that succeeded (exit code 0 and "ok" true), else the failure: the
// script's message, or its exit status after `status_text`.
std::expected<ScriptResponse, std::string> successful_response(
    const platform::ProcessOutput& output, std::string_view status_text) {
  auto response = read_script_response(output.standard_output, output.standard_error);
  if (!response) return std::unexpected(response.error());
  // Both signs must agree: "ok" true with exit code 1 is still a failure, and so is exit code 0
  // with "ok" false.
  if (output.exit_code == 0 && response->ok) return response;
  // The script's own message wins over the status text. Without one, an "ok" false answer with
  // exit code 0 reads "... exited with status 0".
  if (response->message) return std::unexpected(*response->message);
  return std::unexpected(std::string(status_text) + std::to_string(output.exit_code));
}

}  // namespace

std::expected<std::filesystem::path, std::string> sunshine_script_path(
    const ScriptLocations& locations) {
  // The order decides: a script beside the executable hides one in the development tree.
  for (const auto& folder : {locations.installed, locations.development}) {
    if (!folder) continue;
    auto candidate = *folder / kScriptFolder / kScriptName;
    // The overload taking an error code does not throw for an unreadable or missing path; such a
    // folder just counts as not holding the script.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
  }
  return std::unexpected("The Sunshine instance manager is missing from this installation");
}

platform::ProcessRun powershell_command(const std::filesystem::path& system_folder,
                                        const std::filesystem::path& script,
                                        const std::optional<SunshineStart>& start) {
  platform::ProcessRun run;
  run.program = powershell_folder(system_folder) / "powershell.exe";
  // "-File" and the script path must stay last among PowerShell's own options, because everything
  // after them is handed to the script as its arguments. The action is therefore appended below.
  run.arguments = {"-NoLogo",
                   "-NoProfile",
                   "-NonInteractive",
                   "-ExecutionPolicy",
                   "Bypass",
                   "-File",
                   platform::path_to_utf8(script)};
  if (start) {
    // Each name and each value is an element of its own, so no quoting is done here; port 54321
    // becomes the two arguments "-Port" and "54321".
    const std::vector<std::string> action{
        "-Action",    "Start",
        "-GroupId",   std::to_string(start->group_id),
        "-DisplayId", start->display_id,
        "-Port",      std::to_string(start->port),
        "-Capture",   std::string(mapping::sunshine_capture_text(start->capture))};
    run.arguments.insert(run.arguments.end(), action.begin(), action.end());
  } else {
    run.arguments.insert(run.arguments.end(), {"-Action", "StopAll"});
  }
  return run;
}

std::vector<platform::EnvironmentVariable> script_environment(
    const std::filesystem::path& system_folder,
    std::vector<platform::EnvironmentVariable> inherited) {
  const auto powershell = powershell_folder(system_folder);
  std::vector<std::filesystem::path> modules{powershell / "Modules"};
  // Read before the replacements below, which may append to `inherited` and so invalidate the
  // pointer. Without the variable, only the module folder under the system folder is listed.
  if (const std::string* program_files = find_variable(inherited, "ProgramFiles"))
    modules.push_back(platform::path_from_utf8(*program_files) / "WindowsPowerShell" / "Modules");
  // Joining with an empty path ends the PowerShell folder with a directory separator.
  replace_variable(inherited, "PATH",
                   path_list({system_folder, system_folder / "Wbem", powershell / ""}));
  replace_variable(inherited, "PSModulePath", path_list(modules));
  return inherited;
}

bool is_braced_uuid(std::string_view text) {
  constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  // Equal lengths (38 characters) keep both index accesses in the loop within bounds.
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An 'x' in the shape stands for one lower-case hexadecimal digit; braces and hyphens must
    // match exactly. "{ABCDEF01-..." is refused at its first letter.
    if (kShape[i] == 'x' ? !is_lower_hex(text[i]) : text[i] != kShape[i]) return false;
  }
  return true;
}

std::expected<StartedInstance, std::string> start_result(const platform::ProcessOutput& output) {
  auto response = successful_response(output, "Sunshine manager exited with status ");
  if (!response) return std::unexpected(response.error());
  // An answer can be "ok" and still lack these fields, as both are optional in the JSON; a start
  // counts only when both are present. The port handed on is the one the script reports.
  if (!response->port) return std::unexpected("Sunshine manager did not report its deployed port");
  if (!response->pid) return std::unexpected("Sunshine manager did not report its process ID");
  return StartedInstance{*response->port, *response->pid};
}

std::expected<void, std::string> stop_all_result(const platform::ProcessOutput& output) {
  auto response = successful_response(output, "Sunshine cleanup exited with status ");
  if (!response) return std::unexpected(response.error());
  return {};
}

std::expected<StartedInstance, std::string> start_sunshine_instance(
    const ScriptLocations& locations, const SunshineStart& start) {
  // The id goes to an elevated script: only the one form the streaming host gives is passed.
  if (!is_braced_uuid(start.display_id))
    return std::unexpected("Sunshine display id is not a braced UUID: " + start.display_id);
  auto output = run_script(locations, start, "Couldn\u2019t launch the Sunshine manager: ");
  if (!output) return std::unexpected(output.error());
  return start_result(*output);
}

std::expected<void, std::string> stop_all_sunshine_instances(const ScriptLocations& locations) {
  // The absent start is what makes the command line say StopAll, so no group, display or port is
  // passed.
  auto output = run_script(locations, std::nullopt, "Couldn\u2019t launch Sunshine cleanup: ");
  if (!output) return std::unexpected(output.error());
  return stop_all_result(*output);
}

}  // namespace vorn::streaming_host
