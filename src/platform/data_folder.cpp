#include "platform/data_folder.h"

namespace vorn::platform {

std::optional<std::filesystem::path> data_folder() {
  auto base = local_app_data();
  if (!base) return std::nullopt;
  return *base / "VORN";
}

}  // namespace vorn::platform
