#pragma once

#include <cstdint>
#include <string_view>

namespace vorn::core {

// A display's orientation; degrees = value x 90.
enum class Rotation : std::uint8_t { Deg0 = 0, Deg90 = 1, Deg180 = 2, Deg270 = 3 };

// "Deg0" ... "Deg270".
constexpr std::string_view rotation_debug_name(Rotation r) {
  switch (r) {
    case Rotation::Deg0: return "Deg0";
    case Rotation::Deg90: return "Deg90";
    case Rotation::Deg180: return "Deg180";
    case Rotation::Deg270: return "Deg270";
  }
  return "Deg0";
}

}  // namespace vorn::core
