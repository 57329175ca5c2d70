#pragma once

#include <expected>
#include <filesystem>
#include <string>

// system_folder.h <= system_folder_posix.cpp, system_folder_win.cpp

namespace vorn::platform {

// The Windows system folder (GetSystemDirectoryW: C:\Windows\System32). On POSIX it is
// $SystemRoot/System32, so tests can plant the system's programs. The error is the reason as
// a text.
std::expected<std::filesystem::path, std::string> system_folder();

// The separator of the folders in PATH-like variables: ';' on Windows, ':' on POSIX.
char search_path_separator();

}  // namespace vorn::platform
