/*
 * Reads and changes the process environment through the wide Win32 calls, converting names and
 * values between UTF-16 and the narrow text of callers.
 */
#include <windows.h>

#include "platform/environment.h"
#include "platform/win_text.h"

namespace vorn::platform {

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring key = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD n =
        GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::nullopt;  // unset, or set to the empty text
    if (n < value.size()) {
      value.resize(n);
      return from_wide(value);
    }
    // Too small: n now counts the terminator. A value of 300 characters gives 301 here, then 300
    // on the next pass, which fits.
    value.resize(n);
  }
}

void set_env_var(std::string_view name, const std::optional<std::string>& value) {
  const std::wstring key = to_wide(name);
  if (value)
    SetEnvironmentVariableW(key.c_str(), to_wide(*value).c_str());
  else
    SetEnvironmentVariableW(key.c_str(), nullptr);
}

}  // namespace vorn::platform
