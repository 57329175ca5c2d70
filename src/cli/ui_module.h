#pragma once

// The entry of the UI module (ui_module.cpp, built as vorn_ui.so on Linux), looked up by name
// by ui_host_posix.cpp. The module carries its own copy of every library it uses, sealed from
// the program's, so the program hands over what the two must share: the held tray host mutex
// and the process's logger. Both sides are built from the same sources, so the objects' layouts
// agree.

#include <string>

#include "diagnostics/log_file.h"
#include "platform/named_mutex.h"

namespace vorn::cli {

inline constexpr char kUiModuleFile[] = "vorn_ui.so";
inline constexpr char kUiModuleEntry[] = "vorn_ui_module_run";

// Takes the guard (leaving it empty) and runs the UI host; false with `error` set on failure.
// `log` is the program's published logger, or null when it has none.
using UiModuleEntry = bool (*)(platform::NamedMutexGuard* tray_host_guard, bool open_at_start,
                               diagnostics::DiagnosticsLog* log, std::string* error);

}  // namespace vorn::cli
