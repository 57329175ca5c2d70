/*
 * Looks up knobs and monitors in a Machine, works out where a monitor sits on the desktop, and
 * removes monitors together with the adapters they leave empty. Monitors refer to adapters by
 * index, so remove_monitors renumbers them as adapters go. The pointers returned here point into
 * machine.monitors and last only while that vector is unchanged.
 */
#include "sim/machine.h"

#include <algorithm>
#include <set>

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

std::vector<const Monitor*> active_monitors(const Machine& machine) {
  std::vector<const Monitor*> active;
  active.reserve(machine.monitors.size());
  for (const Monitor& monitor : machine.monitors)
    if (monitor.plugged && monitor.adapter < machine.adapters.size()) active.push_back(&monitor);
  return active;
}

Rect desktop_rect(const Monitor& monitor) {
  // Turns 1 and 3 swap the sides: 1920x1080 at rotation 1 covers 1080x1920.
  const bool quarter_turn = monitor.rotation % 2 == 1;
  const auto width =
      static_cast<std::int32_t>(quarter_turn ? monitor.current.height : monitor.current.width);
  const auto height =
      static_cast<std::int32_t>(quarter_turn ? monitor.current.width : monitor.current.height);
  return {monitor.x, monitor.y, monitor.x + width, monitor.y + height};
}

void remove_monitors(Machine& machine, const std::function<bool(const Monitor&)>& doomed) {
  std::set<std::size_t> emptied;
  std::erase_if(machine.monitors, [&](const Monitor& m) {
    if (!doomed(m)) return false;
    emptied.insert(m.adapter);
    return true;
  });
  // An adapter that keeps a monitor stays, and one that had none before the call was never a
  // candidate.
  for (const Monitor& m : machine.monitors) emptied.erase(m.adapter);
  // From the back, so the indices still to remove stay valid.
  for (auto index = emptied.rbegin(); index != emptied.rend(); ++index) {
    if (*index >= machine.adapters.size()) continue;
    machine.adapters.erase(machine.adapters.begin() + static_cast<std::ptrdiff_t>(*index));
    // Erasing adapter 0 turns adapter 1 into 0, so its monitors must follow.
    for (Monitor& m : machine.monitors)
      if (m.adapter > *index) --m.adapter;
  }
}

}  // namespace vorn::sim
