#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "cli/command_error.h"

namespace vorn::cli {

// The value of the "--hold-ms" at options[i], as `map` and `plan run` read it: an unsigned
// 64-bit decimal number of milliseconds. Moves i onto the value. A missing value is the plain
// message "--hold-ms requires a value"; a bad one is the integer-parse error.
std::expected<std::uint64_t, CommandError> read_hold_ms(std::span<const std::string> options,
                                                        std::size_t& i);

}  // namespace vorn::cli
