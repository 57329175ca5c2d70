// Helper of the multi-process store tests.
//   store_stress_helper FOLDER CHANGES  makes CHANGES revision-bumping changes to the active
//                                       profile of the store in FOLDER
//   store_stress_helper hold            takes the store lock, says "locked" and waits until killed
// Even changes retarget the first group (one locked read-modify-write); odd ones load and then
// save with the loaded revision, loading again whenever another process got in between.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "config/profile_operations.h"
#include "platform/path_text.h"

using namespace vorn::config;

namespace {

std::expected<void, ConfigError> load_and_save(const ConfigPaths& paths, int change) {
  for (;;) {
    auto loaded = load_active_profile(paths);
    if (!loaded) return std::unexpected(loaded.error());
    AppConfig config = loaded->config;
    config.groups[0].route.value = GroupRouteConfig::Mirror{"saved-" + std::to_string(change)};
    auto saved = save_active_profile(paths, {loaded->id, loaded->revision}, config);
    if (saved) return {};
    if (!saved.error().message.ends_with("; reload before saving"))
      return std::unexpected(saved.error());
  }
}

std::expected<void, ConfigError> change_once(const ConfigPaths& paths, int change) {
  if (change % 2 == 1) return load_and_save(paths, change);
  auto set = set_active_target(paths, "target-" + std::to_string(change));
  if (!set) return std::unexpected(set.error());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "hold") {
    auto guard = lock_profiles();
    if (!guard) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (argc != 3) return 2;
  const auto folder = vorn::platform::path_from_utf8(argv[1]);
  const ConfigPaths paths{folder / kProfilesFileName, folder / kLegacyFileName};
  const int changes = std::stoi(argv[2]);
  for (int change = 0; change < changes; ++change) {
    auto done = change_once(paths, change);
    if (!done) {
      std::printf("failed: %s\n", done.error().message.c_str());
      return 1;
    }
  }
  std::printf("done %d\n", changes);
  return 0;
}
