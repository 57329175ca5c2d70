#pragma once

#include <string_view>

namespace vorn::controller::internal {

// A broken invariant of the controller's own bookkeeping: writes `text` to standard error and
// ends the process.
[[noreturn]] void fatal_internal_error(std::string_view text);

}  // namespace vorn::controller::internal
