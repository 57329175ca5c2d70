#pragma once

#include <string>

#include "cli/cli.h"
#include "display/display.h"

namespace vorn::cli {

// `vorn list`: one line per active display.
CommandResult run_list();

// The line `vorn list` prints for one display, newline included.
std::string list_line(const display::Display& display);

}  // namespace vorn::cli
