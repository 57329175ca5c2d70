#pragma once

// The live state of one simulated machine, shared by every process of its root. Readers see
// whole states only: the state file is replaced, never rewritten in place, and every
// read-modify-write holds an exclusive flock on the root's lock file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/machine.h"

namespace vorn::sim {

struct SimError {
  std::string message;
  std::string to_display() const { return message; }
};

// VORN_SIM_ROOT, or ${XDG_RUNTIME_DIR:-/tmp}/vorn-sim-<uid>.
std::filesystem::path sim_root();
// sim_root() as text, for the hot calls that compare it with the root they keep: the
// variable's own text when it is set, so that the look copies nothing; else the default, made
// in `storage`.
std::string_view sim_root_text(std::string& storage);

// The current state, shared and never changed: while machine.json stays as it was, every call
// returns the state this process keeps, without copying it and without taking the root's lock
// (live_state.cpp tells why that still gives the current state). A root without machine.json
// gets the default machine first.
std::expected<std::shared_ptr<const Machine>, SimError> read_machine_snapshot();

// A copy of the current state, for a caller that changes it.
std::expected<Machine, SimError> read_machine();

// Applies `change` to the current state and stores the result, atomically with respect to
// every other reader and writer of the root. A change that returns an error, or leaves the
// state as it was, stores nothing.
using MachineChange = std::function<std::expected<void, SimError>(Machine&)>;
std::expected<Machine, SimError> modify_machine(const MachineChange& change);

// Replaces the whole state.
std::expected<void, SimError> reset_machine(const Machine& machine);

// How many times this process has parsed a machine file. A process keeps the state it last
// read or stored and parses again only when the file has changed since.
std::uint64_t machine_parse_count();

// A simulated call's injected failure: the knob "fail.<call>" holds the Win32 code it fails
// with, and "fail.<call>.times" (when present) how many more calls fail; the last one removes
// both. Nothing when `seen` (the state the call has just read) does not set the call to fail;
// only a counted failure writes.
std::optional<std::uint32_t> take_call_failure(const Machine& seen, std::string_view call);

}  // namespace vorn::sim
