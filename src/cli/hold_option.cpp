/*
 * Reads the number that follows an option, sharing the caller's loop index.
 */
#include "cli/hold_option.h"

#include "core/parse_int.h"

namespace vorn::cli {

std::expected<std::uint64_t, CommandError> read_hold_ms(std::span<const std::string> options,
                                                        std::size_t& i) {
  if (i + 1 >= options.size())
    return std::unexpected(CommandError::plain("--hold-ms requires a value"));
  // The increment comes first, so i rests on the value and the caller's own ++i moves on to the
  // next option.
  auto value = core::parse_u64(options[++i]);
  if (!value) return std::unexpected(CommandError::from(value.error()));
  return *value;
}

}  // namespace vorn::cli
