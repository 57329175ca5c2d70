/*
 * Implements host_ui as a direct in-process call to run_ui, which takes over the held tray host
 * guard.
 */
#include <utility>

#include "cli/ui_host.h"
#include "tray_host/run_ui.h"

namespace vorn::cli {

std::expected<void, std::string> host_ui(platform::NamedMutexGuard tray_host_guard,
                                         bool open_at_start) {
  return tray_host::run_ui(std::move(tray_host_guard), open_at_start);
}

}  // namespace vorn::cli
