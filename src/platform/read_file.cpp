/*
 * Holds the size limit and the refusals that the platform readers share: read_within_limit tests
 * the announced size first, then counts what really arrives, up to 64 KiB a step.
 */
#include "platform/read_file.h"

namespace vorn::platform {

SystemError not_a_regular_file() {
  return SystemError::refusal("InvalidInput", "not a regular file");
}

SystemError file_too_large() {
  return SystemError::refusal(
      "FileTooLarge", "file is larger than " + std::to_string(kMaxWholeFileBytes >> 20) + " MiB");
}

std::expected<std::string, SystemError> read_within_limit(
    std::uint64_t size,
    const std::function<std::expected<std::size_t, SystemError>(std::span<char>)>& read) {
  if (size > kMaxWholeFileBytes) return std::unexpected(file_too_large());
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    auto n = read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return text;
    text.append(buffer, *n);
    // Tested after the append, so the text passes the limit by at most one buffer; exactly 64 MiB
    // is still accepted.
    if (text.size() > kMaxWholeFileBytes) return std::unexpected(file_too_large());  // grew
  }
}

}  // namespace vorn::platform
