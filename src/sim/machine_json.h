#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "sim/machine.h"

namespace vorn::sim {

// machine.json: the text form of a machine, read and written by one place.
std::string machine_to_json(const Machine& machine);
// Fails with a message naming the first fault.
std::expected<Machine, std::string> machine_from_json(std::string_view text);

}  // namespace vorn::sim
