#pragma once

#include <string_view>

namespace vorn::config {

// True when nothing is left of `text` after removing leading and trailing characters with the
// Unicode White_Space property.
bool is_blank(std::string_view text);

// `text` without its leading and trailing characters with the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);

}  // namespace vorn::config
