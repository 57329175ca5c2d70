// Shows one visible window of the class named on its command line until it is closed or
// 60 seconds pass, for the overlay detector's tests under Wine.

#include <windows.h>

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = argv[1];
  if (::RegisterClassW(&window_class) == 0) return 3;
  HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, argv[1], L"overlay", WS_POPUP | WS_VISIBLE, 10,
                                  10, 100, 100, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 4;
  ::SetTimer(window, 1, 60000, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    ::DispatchMessageW(&message);
  }
  return 0;
}
