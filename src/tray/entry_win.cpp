#include <windows.h>

#include <string>
#include <vector>

#include "platform/win_text.h"
#include "tray/tray_main.h"

// A GUI program with a Unicode entry: the arguments arrive as UTF-16, and units that are not
// valid become U+FFFD.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(vorn::platform::from_wide(argv[i]));
  return vorn::tray::tray_main(args);
}
