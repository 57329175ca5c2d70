#include <windows.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/win_text.h"

// wmain receives the arguments as UTF-16, so any Unicode path or profile name arrives intact.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(vorn::platform::from_wide(argv[i]));
  return vorn::cli::cli_main(args);
}
