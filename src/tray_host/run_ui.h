#pragma once

#include <expected>
#include <string>

#include "platform/named_mutex.h"

namespace vorn::tray_host {

// Hosts the UI on the calling thread until its event loop quits, holding the tray host mutex
// (the guard goes when it returns, on this thread). Defined by the UI layer; a build without it
// links the stand-in that reports the UI as unavailable.
std::expected<void, std::string> run_ui(platform::NamedMutexGuard tray_host_guard,
                                        bool open_at_start);

}  // namespace vorn::tray_host
