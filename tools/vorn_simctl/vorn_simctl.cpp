// vorn_simctl: drives the simulated machine of VORN_SIM_ROOT from outside.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/parse_int.h"
#include "sim/live_state.h"
#include "sim/machine_json.h"

namespace {

using vorn::sim::Machine;
using vorn::sim::SimError;

constexpr char kUsage[] =
    "usage:\n"
    "  vorn_simctl reset [<machine.json>]   replace the machine (default: the embedded one)\n"
    "  vorn_simctl show                     print the machine\n"
    "  vorn_simctl set <knob> <integer>     set a fault knob\n"
    "  vorn_simctl clear <knob>             remove a fault knob\n"
    "  vorn_simctl plug <monitor>           connect a monitor by name\n"
    "  vorn_simctl unplug <monitor>         disconnect a monitor by name\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vorn_simctl: %s\n", message.c_str());
  return 1;
}

std::expected<Machine, std::string> read_machine_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  auto machine = vorn::sim::machine_from_json(text.str());
  if (!machine) return std::unexpected(path + ": " + machine.error());
  return machine;
}

int reset(const std::vector<std::string>& args) {
  if (args.size() > 1) return usage();
  auto machine = args.empty() ? std::expected<Machine, std::string>(vorn::sim::default_machine())
                              : read_machine_file(args[0]);
  if (!machine) return fail(machine.error());
  if (auto done = vorn::sim::reset_machine(*machine); !done) return fail(done.error().message);
  return 0;
}

int show(const std::vector<std::string>& args) {
  if (!args.empty()) return usage();
  auto machine = vorn::sim::read_machine();
  if (!machine) return fail(machine.error().message);
  std::fputs(vorn::sim::machine_to_json(*machine).c_str(), stdout);
  return 0;
}

std::expected<std::int64_t, std::string> parse_knob_value(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  auto magnitude = vorn::core::parse_u64(negative ? std::string_view(text).substr(1) : text);
  if (!magnitude || *magnitude > static_cast<std::uint64_t>(INT64_MAX))
    return std::unexpected("knob values are integers: " + text);
  const auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

int change(const vorn::sim::MachineChange& edit) {
  auto done = vorn::sim::modify_machine(edit);
  if (!done) return fail(done.error().message);
  return 0;
}

int set_knob(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  auto value = parse_knob_value(args[1]);
  if (!value) return fail(value.error());
  return change([&](Machine& m) -> std::expected<void, SimError> {
    m.knobs[args[0]] = *value;
    return {};
  });
}

int clear_knob(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  return change([&](Machine& m) -> std::expected<void, SimError> {
    m.knobs.erase(args[0]);
    return {};
  });
}

int set_plugged(const std::vector<std::string>& args, bool plugged) {
  if (args.size() != 1) return usage();
  return change([&](Machine& m) -> std::expected<void, SimError> {
    auto* monitor = vorn::sim::find_monitor(m, args[0]);
    if (!monitor) return std::unexpected(SimError{"no monitor named " + args[0]});
    monitor->plugged = plugged;
    return {};
  });
}

using Args = const std::vector<std::string>&;

struct Command {
  std::string_view word;
  int (*run)(Args args);
};

// One entry per command; each checks its own arguments.
constexpr Command kCommands[] = {
    {"reset", reset},
    {"show", show},
    {"set", set_knob},
    {"clear", clear_knob},
    {"plug", [](Args args) { return set_plugged(args, true); }},
    {"unplug", [](Args args) { return set_plugged(args, false); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view word = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& command : kCommands)
    if (command.word == word) return command.run(args);
  return usage();
}
