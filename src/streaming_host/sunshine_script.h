#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/controller_records.h"
#include "platform/process_run.h"

// sunshine_script.h <= sunshine_script.cpp, script_location.cpp

namespace vorn::streaming_host {

// The folders in which the management script "installer/manage-sunshine-instance.ps1" is looked
// for, in this order.
struct ScriptLocations {
  std::optional<std::filesystem::path> installed;    // the running executable's folder
  std::optional<std::filesystem::path> development;  // the source tree, in a development build
};

// This program's locations: the executable's folder (none when its path is unknown or has no
// parent) and the development tree set at build time (none unless set; never in a release).
ScriptLocations installed_script_locations();

// The first location holding the script as a regular file, checked anew on every call.
std::expected<std::filesystem::path, std::string> sunshine_script_path(
    const ScriptLocations& locations);

struct SunshineStart {
  std::uint32_t group_id = 0;
  std::string display_id;
  std::uint16_t port = 0;
  mapping::SunshineCapture capture = mapping::SunshineCapture::Auto;
};

// The command line of one script run: Start with `start`, StopAll without. PowerShell is taken
// by its absolute path in the system folder, never through the search path.
platform::ProcessRun powershell_command(const std::filesystem::path& system_folder,
                                        const std::filesystem::path& script,
                                        const std::optional<SunshineStart>& start);

// The environment of the (elevated) PowerShell: `inherited` with PATH reduced to the system
// folder's own entries and PSModulePath to the system module folders; every other variable
// kept. Names are matched without regard to ASCII case, as Windows does.
std::vector<platform::EnvironmentVariable> script_environment(
    const std::filesystem::path& system_folder,
    std::vector<platform::EnvironmentVariable> inherited);

// The form every streaming-host display id has: "{" + a lower-case hexadecimal UUID + "}".
bool is_braced_uuid(std::string_view text);

struct StartedInstance {
  std::uint16_t port = 0;
  std::uint32_t pid = 0;
};

// The judgement of a finished run of Start and of StopAll: its answer, then the exit code and
// "ok". The error is the failure text.
std::expected<StartedInstance, std::string> start_result(const platform::ProcessOutput& output);
std::expected<void, std::string> stop_all_result(const platform::ProcessOutput& output);

// One script run each; the error is the failure text.
std::expected<StartedInstance, std::string> start_sunshine_instance(
    const ScriptLocations& locations, const SunshineStart& start);
std::expected<void, std::string> stop_all_sunshine_instances(const ScriptLocations& locations);

}  // namespace vorn::streaming_host
