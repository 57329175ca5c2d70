/*
 * Turns a Machine into JSON text and back. machine_from_json fills a Machine through the
 * read_value overloads, where a struct's record reads nested structs through their own overloads,
 * and then runs check for the rules that span several objects. machine_to_json goes the other way
 * through the write_value overloads under the same keys, so a field added to one side needs its
 * counterpart on the other. EDID bytes travel as hexadecimal text, IPv4 addresses as dotted
 * decimals and rectangles as arrays of four numbers. The first failed step ends the read with its
 * message.
 */
#include "sim/machine_json.h"

#include <set>
#include <utility>

#include "core/ipv4_text.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vorn::sim {

// Reading: one json::Record per struct, then the checks that span the machine.

namespace {

json::Status refuse(std::string message) {
  return std::unexpected(json::Error(std::move(message)));
}

// Decodes two digits per byte, high half first, in either letter case: "4f" gives 4 << 4 | 15 =
// 79. Empty text gives an empty vector, which stands for an absent EDID. After a bad digit the
// vector still holds the bytes decoded before it.
json::Status read_hex(json::Reader& in, std::vector<std::uint8_t>& out) {
  std::string text;
  if (auto status = in.read(text); !status) return status;
  // Must come before the loop, which reads text[i + 1] without a bounds check of its own.
  if (text.size() % 2 != 0) return refuse("edid must be an even number of hexadecimal digits");
  out.clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return refuse("edid must be hexadecimal digits");
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return {};
}

// The member's type would admit 4 to 255 as well, so the range has its own check: 3 passes, 4 is
// refused.
json::Status read_rotation(json::Reader& in, Monitor& out) {
  if (auto status = in.read(out.rotation); !status) return status;
  if (out.rotation > 3) return refuse("rotation must be 0 to 3 quarter turns");
  return {};
}

json::Status read_edid(json::Reader& in, Monitor& out) { return read_hex(in, out.edid); }

// An object of integers; the reader's own messages name a value of another kind.
json::Status read_knobs(json::Reader& in, Knobs& out) {
  // Knob names are free, so no record can list them; the object is read whole and then walked.
  json::Value value;
  if (auto status = in.read(value); !status) return status;
  if (value.kind() != json::Value::Kind::Object) return refuse("knobs must be an object");
  out.clear();
  for (const json::Member& member : value.as_object()) {
    json::Reader held(member.value);
    // operator[] makes the entry before its value is read, so a failed read leaves a 0 under that
    // name. The error ends the whole read, and machine_from_json then returns no Machine.
    if (auto status = held.read(out[std::string(member.key)]); !status) return status;
  }
  return {};
}

// Dotted-decimal IPv4 text: four decimal numbers of 0 to 255, no signs or spaces.
json::Status parse_ipv4(const std::string& text, std::uint32_t& out) {
  std::uint32_t address = 0;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    // A dot is due before the second, third and fourth part. Text that ends early or has another
    // character there leaves the loop for the refusal below.
    if (part > 0 && (at >= text.size() || text[at++] != '.')) break;
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // Taking at most three digits keeps the value at 999 or less. A fourth digit is refused as a
    // missing dot or, after the last part, as trailing text. Leading zeros stay decimal: "010" is
    // 10.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits)
      value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
    if (digits == 0 || value > 255) return refuse("\"" + text + "\" is not an IPv4 address");
    address = address << 8 | value;
    if (part == 3 && at == text.size()) {
      out = address;
      return {};
    }
  }
  return refuse("\"" + text + "\" is not an IPv4 address");
}

json::Status read_ipv4(json::Reader& in, std::uint32_t& out) {
  std::string text;
  if (auto status = in.read(text); !status) return status;
  return parse_ipv4(text, out);
}

json::Status read_gateways(json::Reader& in, NetworkAdapter& out) {
  std::vector<std::string> texts;
  if (auto status = json::read_value(in, texts); !status) return status;
  // Cleared only after the array has been read, so a value of the wrong kind leaves the list as it
  // was.
  out.gateways.clear();
  for (const std::string& text : texts)
    if (auto status = parse_ipv4(text, out.gateways.emplace_back()); !status) return status;
  return {};
}

// Marks the fields a text may omit. A field that a write_value skips, such as host_pid at 0, has
// to carry it, or the written text could not be read back.
constexpr auto kDefaulted = json::Presence::Defaulted;

}  // namespace

json::Status read_value(json::Reader& in, Mode& out) {
  static constexpr json::Record kMode{
      "struct Mode", json::field<&Mode::width>("width"), json::field<&Mode::height>("height"),
      json::field<&Mode::refresh_numerator>("refresh_numerator"),
      json::field<&Mode::refresh_denominator>("refresh_denominator")};
  return kMode.read(in, out);
}

json::Status read_value(json::Reader& in, Adapter& out) {
  // The LUID halves lie flat in the JSON object. A pointer to member cannot name a member of a
  // nested struct, so lambdas read them.
  static constexpr json::Record kAdapter{
      "struct Adapter",
      json::field<Adapter>("luid_low",
                           [](json::Reader& r, Adapter& a) { return r.read(a.luid.low); }),
      json::field<Adapter>("luid_high",
                           [](json::Reader& r, Adapter& a) { return r.read(a.luid.high); }),
      json::field<&Adapter::device_path>("device_path")};
  return kAdapter.read(in, out);
}

json::Status read_value(json::Reader& in, Monitor& out) {
  // An omitted adapter index does not excuse a monitor from check: a machine without adapters can
  // have no monitors.
  static constexpr json::Record kMonitor{
      "struct Monitor",
      json::field<&Monitor::name>("name"),
      json::field<&Monitor::adapter>("adapter", kDefaulted),
      json::field<&Monitor::source_id>("source_id", kDefaulted),
      json::field<&Monitor::target_id>("target_id", kDefaulted),
      json::field<&Monitor::connector_instance>("connector_instance", kDefaulted),
      json::field<&Monitor::gdi_device_name>("gdi_device_name", kDefaulted),
      json::field<&Monitor::friendly_name>("friendly_name", kDefaulted),
      json::field<&Monitor::device_path>("device_path", kDefaulted),
      json::field<&Monitor::instance_id>("instance_id", kDefaulted),
      json::field<Monitor>("edid", read_edid, kDefaulted),
      json::field<&Monitor::modes>("modes", kDefaulted),
      json::field<&Monitor::current>("current", kDefaulted),
      json::field<&Monitor::x>("x", kDefaulted),
      json::field<&Monitor::y>("y", kDefaulted),
      json::field<Monitor>("rotation", read_rotation, kDefaulted),
      json::field<&Monitor::plugged>("plugged", kDefaulted),
      json::field<&Monitor::dpi>("dpi", kDefaulted),
      json::field<&Monitor::host_pid>("host_pid", kDefaulted)};
  return kMonitor.read(in, out);
}

// A rectangle is an array and not an object, so it has no record. The edges are signed, which
// allows windows at negative desktop positions.
json::Status read_value(json::Reader& in, Rect& out) {
  std::vector<std::int32_t> edges;
  if (auto status = json::read_value(in, edges); !status) return status;
  if (edges.size() != 4) return refuse("rect must be [left, top, right, bottom]");
  out = {edges[0], edges[1], edges[2], edges[3]};
  return {};
}

json::Status read_value(json::Reader& in, ApplicationWindow& out) {
  static constexpr json::Record kWindow{
      "struct ApplicationWindow",
      json::field<&ApplicationWindow::class_name>("class"),
      json::field<&ApplicationWindow::title>("title", kDefaulted),
      json::field<&ApplicationWindow::rect>("rect"),
      json::field<&ApplicationWindow::topmost>("topmost", kDefaulted),
      json::field<&ApplicationWindow::visible>("visible", kDefaulted),
      json::field<&ApplicationWindow::cloaked>("cloaked", kDefaulted)};
  return kWindow.read(in, out);
}

json::Status read_value(json::Reader& in, Application& out) {
  static constexpr json::Record kApplication{
      "struct Application", json::field<&Application::image>("image"),
      json::field<&Application::windows>("windows", kDefaulted)};
  return kApplication.read(in, out);
}

json::Status read_value(json::Reader& in, NotifyIconRecord& out) {
  // Shell_NotifyIconW tells icons apart by window and id, so these two carry no default.
  static constexpr json::Record kIcon{
      "struct NotifyIconRecord",
      json::field<&NotifyIconRecord::owner>("owner"),
      json::field<&NotifyIconRecord::id>("id"),
      json::field<&NotifyIconRecord::flags>("flags", kDefaulted),
      json::field<&NotifyIconRecord::callback_message>("callback_message", kDefaulted),
      json::field<&NotifyIconRecord::version>("version", kDefaulted),
      json::field<&NotifyIconRecord::tip>("tip", kDefaulted)};
  return kIcon.read(in, out);
}

json::Status read_value(json::Reader& in, Shell& out) {
  static constexpr json::Record kShell{
      "struct Shell", json::field<&Shell::explorer_running>("explorer_running", kDefaulted),
      json::field<&Shell::icons>("icons", kDefaulted)};
  return kShell.read(in, out);
}

json::Status read_value(json::Reader& in, NetworkUnicastAddress& out) {
  // The address is a number in memory but dotted text in JSON, hence the lambda around read_ipv4.
  static constexpr json::Record kUnicast{
      "struct NetworkUnicastAddress",
      json::field<NetworkUnicastAddress>(
          "address",
          [](json::Reader& r, NetworkUnicastAddress& u) { return read_ipv4(r, u.address); }),
      json::field<&NetworkUnicastAddress::dad_state>("dad_state", kDefaulted)};
  return kUnicast.read(in, out);
}

json::Status read_value(json::Reader& in, NetworkAdapter& out) {
  static constexpr json::Record kNetworkAdapter{
      "struct NetworkAdapter",
      json::field<&NetworkAdapter::oper_status>("oper_status", kDefaulted),
      json::field<&NetworkAdapter::if_type>("if_type", kDefaulted),
      json::field<&NetworkAdapter::ipv4_metric>("ipv4_metric", kDefaulted),
      json::field<&NetworkAdapter::physical_address_length>("physical_address_length", kDefaulted),
      json::field<NetworkAdapter>("gateways", read_gateways, kDefaulted),
      json::field<&NetworkAdapter::unicast_addresses>("unicast_addresses", kDefaulted)};
  return kNetworkAdapter.read(in, out);
}

json::Status read_value(json::Reader& in, Machine& out) {
  // Adapters and monitors may come in either order in the text, so the record does not compare
  // them; check does that once both are there.
  static constexpr json::Record kMachine{
      "struct Machine",
      json::field<&Machine::adapters>("adapters"),
      json::field<&Machine::monitors>("monitors"),
      json::field<&Machine::drivers>("drivers", kDefaulted),
      json::field<&Machine::applications>("applications", kDefaulted),
      json::field<&Machine::shell>("shell", kDefaulted),
      json::field<&Machine::network_adapters>("network_adapters", kDefaulted),
      json::field<Machine>(
          "knobs", [](json::Reader& r, Machine& m) { return read_knobs(r, m.knobs); }, kDefaulted)};
  return kMachine.read(in, out);
}

namespace {

// Names must be unique because find_monitor returns the first match. Adapter indices must exist:
// with two adapters, 0 and 1 pass and 2 is refused. A machine without monitors passes.
std::expected<void, std::string> check(const Machine& machine) {
  // The views point into the monitors' own names, which stay unchanged while the const machine is
  // checked.
  std::set<std::string_view> names;
  for (const Monitor& monitor : machine.monitors) {
    if (!names.insert(monitor.name).second)
      return std::unexpected("two monitors are named " + monitor.name);
    if (monitor.adapter >= machine.adapters.size())
      return std::unexpected("monitor " + monitor.name + " names a missing adapter");
  }
  return {};
}

// The inverse of read_hex: 79 becomes "4f". Letters come out in lower case, so equal bytes give
// equal text.
void write_hex(json::Writer& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  out.string(text);
}

}  // namespace

// kMode gives none of these fields a default, so all are written, whatever their value.
void write_value(json::Writer& out, const Mode& m) {
  out.begin_object();
  out.field("width", m.width);
  out.field("height", m.height);
  out.field("refresh_numerator", m.refresh_numerator);
  out.field("refresh_denominator", m.refresh_denominator);
  out.end_object();
}

void write_value(json::Writer& out, const Adapter& a) {
  out.begin_object();
  out.field("luid_low", a.luid.low);
  out.field("luid_high", a.luid.high);
  out.field("device_path", a.device_path);
  out.end_object();
}

void write_value(json::Writer& out, const Monitor& m) {
  out.begin_object();
  out.field("name", m.name);
  // Converts size_t to a type of fixed width; the braces make a narrowing conversion a compile
  // error.
  out.field("adapter", std::uint64_t{m.adapter});
  out.field("source_id", m.source_id);
  out.field("target_id", m.target_id);
  out.field("connector_instance", m.connector_instance);
  out.field("gdi_device_name", m.gdi_device_name);
  out.field("friendly_name", m.friendly_name);
  out.field("device_path", m.device_path);
  out.field("instance_id", m.instance_id);
  // write_hex writes a value alone, so the key has to come just before it.
  out.key("edid");
  write_hex(out, m.edid);
  out.field("modes", m.modes);
  out.field("current", m.current);
  out.field("x", m.x);
  out.field("y", m.y);
  out.field("rotation", m.rotation);
  out.field("plugged", m.plugged);
  out.field("dpi", m.dpi);
  // Left out for the machine's own monitors, whose host_pid is 0.
  if (m.host_pid != 0) out.field("host_pid", m.host_pid);
  out.end_object();
}

// The vector argument selects an array overload and not this one, so the call does not recurse.
// The order must match the indices used in read_value.
void write_value(json::Writer& out, const Rect& r) {
  write_value(out, std::vector<std::int32_t>{r.left, r.top, r.right, r.bottom});
}

void write_value(json::Writer& out, const ApplicationWindow& w) {
  out.begin_object();
  out.field("class", w.class_name);
  out.field("title", w.title);
  out.field("rect", w.rect);
  out.field("topmost", w.topmost);
  out.field("visible", w.visible);
  out.field("cloaked", w.cloaked);
  out.end_object();
}

void write_value(json::Writer& out, const Application& a) {
  out.begin_object();
  out.field("image", a.image);
  // The array keeps the vector's order, which carries meaning: the windows run front to back.
  out.field("windows", a.windows);
  out.end_object();
}

void write_value(json::Writer& out, const NotifyIconRecord& icon) {
  out.begin_object();
  out.field("owner", icon.owner);
  out.field("id", icon.id);
  out.field("flags", icon.flags);
  out.field("callback_message", icon.callback_message);
  out.field("version", icon.version);
  out.field("tip", icon.tip);
  out.end_object();
}

void write_value(json::Writer& out, const Shell& shell) {
  out.begin_object();
  out.field("explorer_running", shell.explorer_running);
  out.field("icons", shell.icons);
  out.end_object();
}

void write_value(json::Writer& out, const NetworkUnicastAddress& u) {
  out.begin_object();
  // read_ipv4 takes text only, so the number must not be written as it is.
  out.field("address", core::dotted_ipv4(u.address));
  out.field("dad_state", u.dad_state);
  out.end_object();
}

void write_value(json::Writer& out, const NetworkAdapter& a) {
  out.begin_object();
  out.field("oper_status", a.oper_status);
  out.field("if_type", a.if_type);
  out.field("ipv4_metric", a.ipv4_metric);
  out.field("physical_address_length", a.physical_address_length);
  // Converted first, because a vector of integers would be written as JSON numbers, which
  // read_gateways does not take.
  std::vector<std::string> gateways;
  for (std::uint32_t gateway : a.gateways) gateways.push_back(core::dotted_ipv4(gateway));
  out.field("gateways", gateways);
  out.field("unicast_addresses", a.unicast_addresses);
  out.end_object();
}

// Nothing here runs check. Whoever changes a Machine has to keep monitor names unique and adapter
// indices in range, or machine_from_json refuses the text; the renumbering in remove_monitors
// keeps the second rule.
std::string machine_to_json(const Machine& machine) {
  json::Writer out;
  out.begin_object();
  out.field("adapters", machine.adapters);
  out.field("monitors", machine.monitors);
  out.field("drivers", machine.drivers);
  out.field("applications", machine.applications);
  // A machine described without a shell section is written back without one.
  if (machine.shell != Shell{}) out.field("shell", machine.shell);
  // The key is optional in kMachine, so an empty list can be left out.
  if (!machine.network_adapters.empty()) out.field("network_adapters", machine.network_adapters);
  out.key("knobs");
  out.begin_object();
  // The map is sorted by name, so the same knobs give the same text in whatever order they were
  // set.
  for (const auto& [name, value] : machine.knobs) out.field(name, value);
  out.end_object();
  out.end_object();
  return out.take() + "\n";
}

// Both kinds of failure, from the JSON reader and from check, come back as plain text, and the
// Machine read so far is dropped.
std::expected<Machine, std::string> machine_from_json(std::string_view text) {
  auto machine = json::read_document<Machine>(text);
  if (!machine) return std::unexpected(machine.error().to_display());
  if (auto valid = check(*machine); !valid) return std::unexpected(valid.error());
  // The function's result has another error type than the local, and only the held value is
  // returned, so without the explicit move the whole Machine would be copied.
  return std::move(*machine);
}

}  // namespace vorn::sim
