#pragma once

#include <expected>
#include <string>

#include "platform/named_mutex.h"

namespace vorn::cli {

// Hosts the UI in this process until its event loop quits (tray_host::run_ui). On Windows the
// program links the UI host. On Linux the Qt UI lives in the module "vorn_ui.so" beside the
// program, loaded only here: the Qt libraries cost a short command most of its start.
std::expected<void, std::string> host_ui(platform::NamedMutexGuard tray_host_guard,
                                         bool open_at_start);

}  // namespace vorn::cli
