#pragma once

#include "cli/cli.h"

namespace vorn::cli {

// `vorn shutdown`: asks a running UI host to quit and prints whether one was signalled.
CommandResult run_shutdown();

// `vorn ui`: hands the request to the launch broker, and hosts the UI here when it says so.
CommandResult run_ui_command();

}  // namespace vorn::cli
