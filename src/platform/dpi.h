#pragma once

#include <expected>

#include "platform/system_error.h"

namespace vorn::platform {

// Makes the process per-monitor DPI aware (version 2). An awareness the process already has
// counts as success. POSIX has no such setting and always succeeds.
std::expected<void, SystemError> make_process_per_monitor_dpi_aware();

}  // namespace vorn::platform
