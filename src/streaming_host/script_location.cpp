/*
 * Works out where the management script may be found: beside the running executable and, when a
 * tree was compiled in, in that tree. A location that is unknown stays unset, so the script lookup
 * can skip it.
 */
#include "platform/path_text.h"
#include "platform/process_info.h"
#include "streaming_host/sunshine_script.h"

namespace vorn::streaming_host {

ScriptLocations installed_script_locations() {
  ScriptLocations locations;
  if (const auto executable = platform::executable_path()) {
    const auto folder = platform::path_from_utf8(*executable).parent_path();
    if (!folder.empty()) locations.installed = folder;
  }
  // Set only by a development build's CMake cache (VORN_SUNSHINE_DEVELOPMENT_TREE).
  constexpr std::string_view kDevelopmentTree = VORN_SUNSHINE_DEVELOPMENT_TREE;
  if (!kDevelopmentTree.empty()) locations.development = platform::path_from_utf8(kDevelopmentTree);
  return locations;
}

}  // namespace vorn::streaming_host
