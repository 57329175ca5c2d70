#pragma once

#include <string>

#include "display/display.h"
#include "main/cli.h"

namespace vorn::cli {

// `vorn list`: one line per active display.
CommandResult run_list();

// The line `vorn list` prints for one display, newline included.
std::string list_line(const display::Display& display);

}  // namespace vorn::cli
