/*
 * Checks the conversion between a Machine and its JSON text. One test writes a changed default
 * machine, reads it back and compares the whole value. The next three read short hand-written
 * documents to pin down which keys may be left out and what stands in for them. The parameterized
 * suite at the end feeds in documents that must be refused, each with an error text that is not
 * empty.
 */
#include "sim/machine_json.h"

#include <gtest/gtest.h>

namespace vorn::sim {
namespace {

TEST(MachineJson, TheDefaultMachineReadsBackUnchanged) {
  Machine machine = default_machine();
  machine.knobs["fail.QueryDisplayConfig"] = 122;
  machine.knobs["path1.source_mode_index"] = -1;
  // The tab, quotes and backslash must be escaped in JSON and the é lies outside ASCII, so a
  // writer that copied the name as it stands would fail here.
  machine.monitors[1].friendly_name = "Tab\t\"quoted\" \\ é";
  machine.monitors[1].rotation = 3;
  // A monitor without this key reads back as plugged, so only false shows that the value is really
  // written.
  machine.monitors[1].plugged = false;
  machine.monitors[1].host_pid = 4242;
  NetworkAdapter wifi{2, 71, 35, 0, {0x0A000001, 0xFFFFFFFF}, {{0, 3}, {0x0A0000FE, 1}}};
  machine.network_adapters.push_back(wifi);
  auto read = machine_from_json(machine_to_json(machine));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, machine);
}

TEST(MachineJson, AMinimalMachineNeedsOnlyItsLists) {
  auto read = machine_from_json(R"({"adapters": [], "monitors": []})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, Machine{});
}

TEST(MachineJson, AMonitorNeedsOnlyWhatIdentifiesIt) {
  // The raw string leaves backslashes to the JSON reader, which halves them: four become two and
  // two become one, giving \\.\DISPLAY3.
  auto read = machine_from_json(R"({
    "adapters": [{"luid_low": 7, "luid_high": 0, "device_path": "PCI#1"}],
    "monitors": [{"name": "tv", "target_id": 3, "gdi_device_name": "\\\\.\\DISPLAY3",
                  "current": {"width": 1920, "height": 1080, "refresh_numerator": 60,
                              "refresh_denominator": 1}}]})");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->monitors.size(), 1u);
  const Monitor& tv = read->monitors[0];
  EXPECT_EQ(tv.gdi_device_name, "\\\\.\\DISPLAY3");
  EXPECT_EQ(tv.current, (Mode{1920, 1080, 60, 1}));
  EXPECT_TRUE(tv.plugged);
  EXPECT_TRUE(tv.edid.empty());
}

TEST(MachineJson, ANetworkAdapterNeedsOnlyItsAddresses) {
  auto read = machine_from_json(R"({"adapters": [], "monitors": [], "network_adapters": [
    {"gateways": ["10.0.0.1"], "unicast_addresses": [{"address": "10.0.0.255"}]}]})");
  ASSERT_TRUE(read) << read.error();
  // Apart from the two addresses these numbers are the reader's defaults. The last part 255 is
  // still accepted and gives 0x0A0000FF.
  const NetworkAdapter expected{1, 6, 25, 6, {0x0A000001}, {{0x0A0000FF, 4}}};
  EXPECT_EQ(read->network_adapters, std::vector<NetworkAdapter>{expected});
  EXPECT_NE(machine_to_json(*read).find(R"("10.0.0.1")"), std::string::npos)
      << machine_to_json(*read);
}

struct BadCase {
  // Also becomes the end of the test's name, where GoogleTest takes no spaces or punctuation.
  const char* name;
  const char* text;
};

// Names the case in test listings.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class MachineJsonRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(MachineJsonRefuses, WithAMessage) {
  auto read = machine_from_json(GetParam().text);
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().empty());
}

// The cases around addresses mark the edges of the dotted form: 256 is one above the largest part,
// three and five parts are both refused, and so are a part of four digits and a leading sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, MachineJsonRefuses,
    testing::Values(
        BadCase{"NotJson", "adapters"}, BadCase{"Truncated", R"({"adapters": [)"},
        BadCase{"UnknownKey", R"({"adapters": [], "monitors": [], "monitor": []})"},
        BadCase{"OddEdid", R"({"adapters": [{"luid_low": 1, "luid_high": 0, "device_path": ""}],
            "monitors": [{"name": "a", "edid": "abc"}]})"},
        BadCase{"NonHexEdid", R"({"adapters": [{"luid_low": 1, "luid_high": 0, "device_path": ""}],
            "monitors": [{"name": "a", "edid": "zz"}]})"},
        BadCase{"RotationOutOfRange",
                R"({"adapters": [{"luid_low": 1, "luid_high": 0, "device_path": ""}],
            "monitors": [{"name": "a", "rotation": 4}]})"},
        BadCase{"AdapterMissing", R"({"adapters": [], "monitors": [{"name": "a"}]})"},
        BadCase{"DuplicateName",
                R"({"adapters": [{"luid_low": 1, "luid_high": 0, "device_path": ""}],
            "monitors": [{"name": "a"}, {"name": "a"}]})"},
        BadCase{"AddressTooLarge", R"({"adapters": [], "monitors": [], "network_adapters": [
            {"unicast_addresses": [{"address": "10.0.0.256"}]}]})"},
        BadCase{"AddressTooShort", R"({"adapters": [], "monitors": [], "network_adapters": [
            {"gateways": ["10.0.1"]}]})"},
        BadCase{"AddressTooLong", R"({"adapters": [], "monitors": [], "network_adapters": [
            {"gateways": ["10.0.0.1.2"]}]})"},
        BadCase{"AddressWithLongPart", R"({"adapters": [], "monitors": [], "network_adapters": [
            {"gateways": ["0010.0.0.1"]}]})"},
        BadCase{"AddressWithSign", R"({"adapters": [], "monitors": [], "network_adapters": [
            {"gateways": ["+1.0.0.1"]}]})"},
        BadCase{"KnobNotInteger", R"({"adapters": [], "monitors": [], "knobs": {"a": 1.5}})"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn::sim
