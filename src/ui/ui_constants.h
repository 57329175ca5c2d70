#pragma once

#include <string_view>

namespace vorn::ui {

// The project's home page, which the launch intro's second choice opens.
inline constexpr std::string_view kProjectHomeUrl = "https://github.com/vorn-display/vorn";

}  // namespace vorn::ui
