// Finds the start-up error box of vorn_tray (dialog class "#32770", caption "VORN"), prints its
// text as UTF-8 on one line with line feeds as "\n", and closes it with its OK button. Exits
// with 1 when no box appeared within 30 seconds.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win_text.h"

int wmain() {
  for (int i = 0; i < 300; ++i) {
    if (HWND box = FindWindowW(L"#32770", L"VORN")) {
      // The text of a message box is its static control 0xFFFF.
      wchar_t text[4096] = {};
      GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
      std::string shown;
      for (const char c : vorn::platform::from_wide(text)) {
        if (c == '\r') continue;
        shown += c == '\n' ? std::string("\\n") : std::string(1, c);
      }
      std::printf("%s\n", shown.c_str());
      std::fflush(stdout);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(100);
  }
  return 1;
}
