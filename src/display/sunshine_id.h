#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::display {

// The bytes that name a monitor for the streaming host: the raw EDID followed by the UTF-16LE
// instance id without its third "&" field when both are known and the id has three "&";
// otherwise the UTF-16LE monitor device path.
std::vector<std::uint8_t> sunshine_name_bytes(std::span<const std::uint8_t> edid,
                                              const std::optional<std::u16string>& instance_id,
                                              std::u16string_view monitor_device_path);

// The name-based (version 5) UUID of the name bytes in an all-zero namespace, as
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}". Absent for no name bytes or a failed hash.
std::optional<std::string> sunshine_id(std::span<const std::uint8_t> name_bytes);

}  // namespace vorn::display
