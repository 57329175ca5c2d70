/*
 * Reads and changes the process environment through getenv, setenv and unsetenv. Names are copied
 * into a std::string first, because a string_view need not end in a null.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace vorn::platform {

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void set_env_var(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  if (value)
    setenv(key.c_str(), value->c_str(), 1);
  else
    unsetenv(key.c_str());
}

}  // namespace vorn::platform
