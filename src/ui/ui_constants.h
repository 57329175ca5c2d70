#pragma once

#include <string_view>

namespace vorn::ui {

// The project's home page, which the launch intro's second choice opens. A release sets the
// address it publishes; the reserved name until then can never lead a user to someone else's
// site.
inline constexpr std::string_view kProjectHomeUrl = "https://vorn.example/";

}  // namespace vorn::ui
