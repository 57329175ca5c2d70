#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::platform {

// Paths are std::filesystem::path in the system's native form; these convert them to and from
// the UTF-8 text the rest of the system uses. Invalid sequences become U+FFFD on Windows; POSIX
// paths are bytes and pass unchanged.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vorn::platform
