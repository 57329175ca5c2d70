#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/system_error.h"

namespace vorn::platform {

// Far above any configuration or plan, and small enough to hold in memory.
inline constexpr std::uint64_t kMaxWholeFileBytes = 64ull << 20;

// The whole content of a file, as bytes. Unlike File::open_read, a missing file is an error
// like any other, with the system's own code ("... (os error 2)" or "... (os error 3)"). Only a
// regular file (reached through links or not) of at most kMaxWholeFileBytes is read: a device,
// a pipe or a larger file is refused (not_a_regular_file, file_too_large) at once, without
// blocking.
std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path);

// The refusals of read_file_text.
SystemError not_a_regular_file();
SystemError file_too_large();

// Backend of read_file_text: reads a regular file of `size` bytes to its end through `read`
// (bytes read, 0 at the end), holding the limit also when the file grows meanwhile.
std::expected<std::string, SystemError> read_within_limit(
    std::uint64_t size,
    const std::function<std::expected<std::size_t, SystemError>(std::span<char>)>& read);

}  // namespace vorn::platform
