/*
 * Returns the raw command line with its quoting intact, which an argv rebuilt by the runtime would
 * lose.
 */
#include <windows.h>

#include "platform/win_text.h"
#include "process_run_child.h"

namespace vorn::test_child {

std::string command_line(int, char**) { return platform::from_wide(GetCommandLineW()); }

}  // namespace vorn::test_child
