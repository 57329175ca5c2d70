#include "sim/machine.h"

namespace vorn::sim {

std::optional<std::int64_t> knob(const Machine& machine, std::string_view name) {
  auto it = machine.knobs.find(name);
  if (it == machine.knobs.end()) return std::nullopt;
  return it->second;
}

Monitor* find_monitor(Machine& machine, std::string_view name) {
  for (Monitor& monitor : machine.monitors)
    if (monitor.name == name) return &monitor;
  return nullptr;
}

}  // namespace vorn::sim
