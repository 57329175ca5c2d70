#pragma once

// A kernel object handle owned by one object, closed with CloseHandle when it goes (a close
// failure is ignored). Both the null handle and INVALID_HANDLE_VALUE, the two "no handle"
// answers of the Win32 calls, hold nothing.

#include <windows.h>

#include "platform/scoped_resource.h"

namespace vorn::platform {

struct HandleTraits {
  using Value = HANDLE;
  static HANDLE empty() noexcept { return nullptr; }
  static bool holds(HANDLE handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void close(HANDLE handle) noexcept { (void)CloseHandle(handle); }
};

using UniqueHandle = ScopedResource<HandleTraits>;

}  // namespace vorn::platform
