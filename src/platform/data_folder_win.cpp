/*
 * Reports that Windows has no fallback data home, whatever the environment holds.
 */
#include "platform/data_folder.h"

namespace vorn::platform {

std::optional<std::filesystem::path> user_data_home() { return std::nullopt; }

}  // namespace vorn::platform
