#pragma once

// Whether a process of the simulated machine still runs: the one check every simulated object
// that dies with its owner uses (windows, hooks, the driver host's monitors).

#include <cstdint>
#include <optional>

namespace vorn::sim {

// The start time of a running process (clock ticks since boot, as /proc reports it), which
// tells it apart from a later process given the same id. Nothing for an id no process has and
// for a process that has exited but not yet been reaped.
std::optional<std::uint64_t> process_start_time(std::uint32_t process_id);

// Whether the process that started at `start_time` runs.
bool process_alive(std::uint32_t process_id, std::uint64_t start_time);

}  // namespace vorn::sim
