#include "tray_host/run_ui.h"

namespace vorn::tray_host {

std::expected<void, std::string> run_ui(platform::NamedMutexGuard tray_host_guard, bool) {
  // Held until here like a running UI holds it, and released on this thread as the guard goes.
  const platform::NamedMutexGuard held = std::move(tray_host_guard);
  return std::unexpected(std::string("the user interface is not available in this build"));
}

}  // namespace vorn::tray_host
