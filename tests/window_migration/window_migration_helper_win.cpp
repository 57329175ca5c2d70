// Another process's windows for the Wine cases: an application window and a tool window
// without WS_EX_APPWINDOW, per-monitor DPI aware. With --hang it stops pumping messages once
// they exist; with --over-edge the application window hangs over the monitor's left edge, so
// that no placement leaves it where it is.
#include <windows.h>

#include <cwchar>

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

void become_per_monitor_aware() {
  using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
  if (set != nullptr) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

HWND create(const wchar_t* class_name, DWORD ex_style, int x, int y) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(ex_style, class_name, L"", WS_OVERLAPPEDWINDOW, x, y, 400, 300,
                                nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

bool has_flag(int argc, wchar_t** argv, const wchar_t* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::wcscmp(argv[i], flag) == 0) return true;
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool hang = has_flag(argc, argv, L"--hang");
  become_per_monitor_aware();
  create(L"VornMigrationTool", WS_EX_TOOLWINDOW, 300, 250);
  create(hang ? L"VornMigrationHung" : L"VornMigrationHelper", 0,
         has_flag(argc, argv, L"--over-edge") ? -200 : 100, 100);
  if (hang) {
    Sleep(INFINITE);
    return 0;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
