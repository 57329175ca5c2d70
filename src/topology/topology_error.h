#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::topology {

// The failure of a topology step: which step, the group it concerns, and whether a new attempt
// may help. The session names it by its own stage names.
struct TopologyError {
  enum class Kind {
    Topology,   // the virtual monitors did not come up as requested
    Mode,       // a group's mode could not be set
    Recovery,   // a group's displays changed or could not be read while it recovered
    Cancelled,  // the caller's cancel flag was seen
  };
  Kind kind = Kind::Topology;
  std::optional<std::uint32_t> group_id;
  std::string message;  // empty for Cancelled
  bool retryable = false;

  static TopologyError topology(std::string text) { return {Kind::Topology, {}, std::move(text)}; }
  static TopologyError for_group(Kind kind, std::uint32_t group, std::string text) {
    return {kind, group, std::move(text)};
  }
  static TopologyError cancelled() { return {Kind::Cancelled, {}, {}}; }

  friend bool operator==(const TopologyError&, const TopologyError&) = default;
};

}  // namespace vorn::topology
