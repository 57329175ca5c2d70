#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn::display {

using Sha1Digest = std::array<std::uint8_t, 20>;

// One-shot SHA-1 through the system's crypto provider (BCrypt on Windows, Nettle on Linux).
// Absent when the provider fails.
std::optional<Sha1Digest> sha1(std::span<const std::uint8_t> data);

}  // namespace vorn::display
