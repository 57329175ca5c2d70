#pragma once

// UTF-8 <-> UTF-16 at the Win32 boundary; for *_win.cpp files only.

#include <string>
#include <string_view>

#include "core/utf.h"

namespace vorn::platform {

inline std::wstring to_wide(std::string_view text) {
  auto u16 = core::utf8_to_utf16(text);
  return std::wstring(u16.begin(), u16.end());
}

inline std::string from_wide(std::wstring_view text) {
  return core::utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace vorn::platform
