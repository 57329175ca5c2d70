#include "platform/data_folder.h"
#include "platform/environment.h"
#include "platform/path_text.h"

namespace vorn::platform {

std::optional<std::filesystem::path> local_app_data() {
  auto base = env_var("LOCALAPPDATA");
  if (!base) return std::nullopt;
  return path_from_utf8(*base);
}

}  // namespace vorn::platform
