#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

// The value of an environment variable. Unset and empty are the same: both give nullopt.
std::optional<std::string> env_var(std::string_view name);

// Sets (or, with nullopt, removes) a variable of this process; children inherit it.
void set_env_var(std::string_view name, const std::optional<std::string>& value);

}  // namespace vorn::platform
