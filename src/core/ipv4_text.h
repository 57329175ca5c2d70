#pragma once

#include <cstdint>
#include <string>

namespace vorn::core {

// An IPv4 address, its four bytes in network order read as a big-endian number, in dotted
// decimal: 0x0A000009 is "10.0.0.9".
inline std::string dotted_ipv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace vorn::core
