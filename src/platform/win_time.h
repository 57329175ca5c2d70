#pragma once

// FILETIME arithmetic; for *_win.cpp files only.

#include <windows.h>

#include <cstdint>

namespace vorn::platform {

// 100-nanosecond intervals since 1601 to milliseconds since 1970.
inline std::int64_t filetime_unix_ms(const FILETIME& ft) {
  const auto ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (ticks - 116'444'736'000'000'000) / 10'000;
}

}  // namespace vorn::platform
