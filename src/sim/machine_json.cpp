#include "sim/machine_json.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vorn::sim {
namespace {

// --- Writing -------------------------------------------------------------------------------

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + '"';
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// One object of "key": value members on one line; values are already JSON text.
std::string object(std::initializer_list<std::pair<std::string_view, std::string>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ", ";
    out += quoted(key) + ": " + value;
  }
  return out + "}";
}

std::string number(auto value) { return std::to_string(value); }

std::string mode_json(const Mode& m) {
  return object({{"width", number(m.width)},
                 {"height", number(m.height)},
                 {"refresh_numerator", number(m.refresh_numerator)},
                 {"refresh_denominator", number(m.refresh_denominator)}});
}

// A list of JSON texts, one per line at the given indent.
std::string list(const std::vector<std::string>& items, std::string_view indent) {
  if (items.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i ? ",\n" : "\n") + std::string(indent) + "  " + items[i];
  return out + "\n" + std::string(indent) + "]";
}

std::string monitor_json(const Monitor& m) {
  std::vector<std::string> modes;
  for (const Mode& mode : m.modes) modes.push_back(mode_json(mode));
  const std::pair<std::string_view, std::string> members[] = {
      {"name", quoted(m.name)},
      {"adapter", number(m.adapter)},
      {"source_id", number(m.source_id)},
      {"target_id", number(m.target_id)},
      {"connector_instance", number(m.connector_instance)},
      {"gdi_device_name", quoted(m.gdi_device_name)},
      {"friendly_name", quoted(m.friendly_name)},
      {"device_path", quoted(m.device_path)},
      {"instance_id", quoted(m.instance_id)},
      {"edid", quoted(hex(m.edid))},
      {"modes", list(modes, "      ")},
      {"current", mode_json(m.current)},
      {"x", number(m.x)},
      {"y", number(m.y)},
      {"rotation", number(unsigned{m.rotation})},
      {"plugged", m.plugged ? "true" : "false"},
  };
  std::string out = "{";
  for (const auto& [key, value] : members)
    out += (out.size() > 1 ? ",\n" : "\n") + std::string("      ") + quoted(key) + ": " + value;
  return out + "\n    }";
}

}  // namespace

std::string machine_to_json(const Machine& machine) {
  std::vector<std::string> adapters, monitors, drivers;
  for (const Adapter& a : machine.adapters)
    adapters.push_back(object({{"luid_low", number(a.luid.low)},
                               {"luid_high", number(a.luid.high)},
                               {"device_path", quoted(a.device_path)}}));
  for (const Monitor& m : machine.monitors) monitors.push_back(monitor_json(m));
  for (const std::string& d : machine.drivers) drivers.push_back(quoted(d));
  std::string knob_text = "{";
  for (const auto& [name, value] : machine.knobs)
    knob_text +=
        (knob_text.size() > 1 ? ",\n    " : "\n    ") + quoted(name) + ": " + number(value);
  knob_text += machine.knobs.empty() ? "}" : "\n  }";
  return "{\n  \"adapters\": " + list(adapters, "  ") +
         ",\n  \"monitors\": " + list(monitors, "  ") + ",\n  \"drivers\": " + list(drivers, "  ") +
         ",\n  \"knobs\": " + knob_text + "\n}\n";
}

}  // namespace vorn::sim

namespace vorn::sim {

std::expected<Machine, std::string> machine_from_json(std::string_view) {
  return std::unexpected("reader pending");
}

}  // namespace vorn::sim
