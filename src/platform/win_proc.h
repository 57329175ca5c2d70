#pragma once

// Resolving Win32 functions at run time; for *_win.cpp files only.

#include <windows.h>

namespace vorn::platform {

// The exported function `name` of `module` as type F, or nullptr (last error set) if absent.
template <class F>
F find_proc(HMODULE module, const char* name) {
  // Through void(*)() so the cast between function types is explicit and warning-free.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace vorn::platform
