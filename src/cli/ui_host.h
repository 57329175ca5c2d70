#pragma once

#include <expected>
#include <string>

#include "diagnostics/log_file.h"
#include "platform/named_mutex.h"

namespace vorn::cli {

// Hosts the UI in this process until its event loop quits (tray_host::run_ui). On Windows the
// program links the UI host. On Linux the Qt UI lives in the module "vorn_ui.so" beside the
// program, loaded only here: the Qt libraries cost a short command most of its start.
std::expected<void, std::string> host_ui(platform::NamedMutexGuard tray_host_guard,
                                         bool open_at_start);

// The module's entry (ui_module.cpp), looked up by name. The module carries its own copy of
// every library it uses, sealed from the program's, so the program hands over what the two
// must share: the held tray host mutex and the process's logger. Both copies are built from the
// same sources, so the objects' layouts agree.
inline constexpr char kUiModuleFile[] = "vorn_ui.so";
inline constexpr char kUiModuleEntry[] = "vorn_ui_module_run";
// Takes the guard (leaving it empty) and runs the UI host; false with `error` set on failure.
// `log` is the program's published logger, or null when it has none.
using UiModuleEntry = bool (*)(platform::NamedMutexGuard* tray_host_guard, bool open_at_start,
                               diagnostics::DiagnosticsLog* log, std::string* error);

}  // namespace vorn::cli
