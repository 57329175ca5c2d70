#pragma once

#include <string>
#include <string_view>

namespace vorn::config {

// True when nothing is left of `text` after removing leading and trailing characters with the
// Unicode White_Space property.
bool is_blank(std::string_view text);

// `text` with the ASCII letters A-Z lowered and every other byte unchanged.
std::string ascii_lowercase(std::string_view text);

// Equal length and equal bytes once the ASCII letters A-Z of both are lowered.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vorn::config
