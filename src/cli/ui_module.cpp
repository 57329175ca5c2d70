/*
 * Exports the C-linkage entry that runs the UI host for a caller in another module and reports
 * failure through a bool and a string.
 */
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "cli/ui_host.h"
#include "diagnostics/logger.h"
#include "tray_host/run_ui.h"

extern "C" [[gnu::visibility("default")]] bool vorn_ui_module_run(
    vorn::platform::NamedMutexGuard* tray_host_guard, bool open_at_start,
    vorn::diagnostics::DiagnosticsLog* log, std::string* error) {
  // Stops the build when this signature and the UiModuleEntry type drift apart.
  static_assert(std::is_same_v<decltype(&vorn_ui_module_run), vorn::cli::UiModuleEntry>);
  try {
    // Comes first, so that the logger is shared before run_ui starts.
    if (log != nullptr) (void)vorn::diagnostics::share_log(*log);
    auto ran = vorn::tray_host::run_ui(std::move(*tray_host_guard), open_at_start);
    if (ran) return true;
    *error = std::move(ran.error());
  } catch (const std::exception& failure) {  // nothing may unwind into the program's copy
    *error = std::string("the UI host failed: ") + failure.what();
  } catch (...) {
    *error = "the UI host failed";
  }
  return false;
}
