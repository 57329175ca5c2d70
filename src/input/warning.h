#pragma once

#include <string_view>

namespace vorn::input {

// After a guard has started it reports problems as "warning: <text>" lines on standard error
// and carries on. One write per line, so lines of concurrent guards do not interleave.
void print_warning(std::string_view text);

}  // namespace vorn::input
