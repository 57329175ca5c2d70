/*
 * Returns success without a system call, so callers need no platform branch.
 */
#include "platform/dpi.h"

namespace vorn::platform {

std::expected<void, SystemError> make_process_per_monitor_dpi_aware() { return {}; }

}  // namespace vorn::platform
