#pragma once

#include <string_view>

namespace vorn::core {

// The product version that `vorn --version` prints and every log records at start-up.
inline constexpr std::string_view kVersion = "2.0.2";
inline constexpr std::string_view kBuild = "1794246427";

}  // namespace vorn::core
