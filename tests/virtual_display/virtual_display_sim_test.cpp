// The virtual display device on the simulated machine, across processes: a creator process
// (virtual_display_holder) and `vorn list`.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driver_protocol/identities.h"
#include "sim/live_state.h"
#include "support/child_process.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"
#include "virtual_display/session_section.h"
#include "virtual_display/software_device.h"

namespace vorn::virtual_display {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

std::vector<std::string> vorn_list() {
  auto vorn = ChildProcess::start(VORN_PROGRAM, {"list"});
  EXPECT_TRUE(vorn.has_value());
  std::vector<std::string> lines;
  if (!vorn) return lines;
  for (std::string line = vorn->read_line(); !line.empty(); line = vorn->read_line())
    lines.push_back(line);
  return lines;
}

std::vector<std::string> virtual_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const auto& line : lines)
    if (line.ends_with("\tvirtual")) found.push_back(line);
  return found;
}

// `vorn list` again and again (bounded) until it succeeds with `count` virtual lines. While a
// killed creator's monitors are being removed, the list fails for a moment: their identities
// went with the creator's section.
std::vector<std::string> list_until_virtual_count(std::size_t count) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    lines = vorn_list();
    if (!lines.empty() && virtual_lines(lines).size() == count) break;
    std::this_thread::sleep_for(25ms);
  }
  return lines;
}

// The value of one "name=value" field of a tab-separated listing line.
std::string field(const std::string& line, const std::string& name) {
  std::size_t start = 0;
  while (start <= line.size()) {
    const auto end = std::min(line.find('\t', start), line.size());
    const std::string_view item(line.data() + start, end - start);
    if (item.starts_with(name + "=")) return std::string(item.substr(name.size() + 1));
    start = end + 1;
  }
  return "";
}

class SimulatedDevice : public testing::Test {
 protected:
  void SetUp() override {
    auto started =
        ChildProcess::start(ChildProcess::beside_this_test("virtual_display_holder"), {});
    ASSERT_TRUE(started.has_value());
    holder_.emplace(std::move(*started));
    ASSERT_EQ(holder_->read_line(), "created");
  }

  void expect_the_two_virtual_monitors() {
    const auto lines = virtual_lines(list_until_virtual_count(2));
    ASSERT_EQ(lines.size(), 2u);
    // Listed in the order the driver created them, right of the physical displays, each with
    // the connector its identity was published under.
    EXPECT_EQ(field(lines[0], "id"), "vorn:connector:3");
    EXPECT_EQ(field(lines[0], "connector"), "3");
    EXPECT_EQ(field(lines[0], "rect"), "5440,0,1280,720");
    EXPECT_EQ(field(lines[0], "native"), "1280x720");
    EXPECT_EQ(field(lines[0], "refresh"), "60/1");
    EXPECT_EQ(field(lines[1], "id"), "vorn:connector:0");
    EXPECT_EQ(field(lines[1], "rect"), "6720,0,800,600");
    EXPECT_EQ(field(lines[1], "refresh"), "30/1");
  }

  test::ScopedRoot root_;
  std::optional<ChildProcess> holder_;
};

TEST_F(SimulatedDevice, ItsMonitorsAreListedUntilTheDeviceIsClosed) {
  expect_the_two_virtual_monitors();
  holder_->close_input();
  ASSERT_EQ(holder_->read_line(), "closed");
  const auto lines = vorn_list();
  EXPECT_TRUE(virtual_lines(lines).empty());
  EXPECT_EQ(lines.size(), 2u);  // the physical displays stay
}

TEST_F(SimulatedDevice, ItsMonitorsGoWhenTheCreatorIsKilled) {
  expect_the_two_virtual_monitors();
  holder_->kill();
  const auto lines = list_until_virtual_count(0);
  EXPECT_TRUE(virtual_lines(lines).empty());
  EXPECT_EQ(lines.size(), 2u);
}

// The sequence of `connector`'s identity record in the session's section: 0 until a driver
// begins the record, odd while it writes, 3 for a record left pending.
std::optional<std::uint32_t> identity_sequence(std::uint32_t connector) {
  auto section = platform::NamedSection::open(driver_protocol::kSessionSectionName,
                                              platform::SectionAccess::Read);
  if (!section || !section->has_value()) return std::nullopt;
  auto view = (*section)->map(platform::SectionAccess::Read, driver_protocol::kSessionSectionSize);
  if (!view) return std::nullopt;
  const driver_protocol::IdentityRecordRef record(
      driver_protocol::SectionBytes(view->bytes().data(), driver_protocol::kSessionSectionSize),
      connector);
  return record.sequence().load();
}

sim::Machine machine_with_knob(const std::string& name, std::int64_t value) {
  sim::Machine machine = sim::default_machine();
  machine.knobs[name] = value;
  return machine;
}

TEST(SimulatedSoftwareDevice, AFailingCreateCallFailsWithItsCode) {
  test::ScopedRoot root(machine_with_knob("fail.SwDeviceCreate", 5));
  std::atomic<bool> cancel{false};
  test::ManualClock clock;
  auto device = create_virtual_display(cancel, clock, system_software_device());
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x80070005u);
}

TEST(SimulatedSoftwareDevice, AFailedCreationReportClosesTheDevice) {
  test::ScopedRoot root(machine_with_knob("fail.SwDeviceCreateCallback", 1168));
  std::atomic<bool> cancel{false};
  auto device = create_virtual_display(cancel, core::steady_clock(), system_software_device());
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x80070490u);
  // The device was closed: its host is gone and nothing joined the topology.
  auto machine = sim::read_machine();
  ASSERT_TRUE(machine.has_value());
  EXPECT_EQ(machine->monitors.size(), 2u);
}

TEST(SimulatedSoftwareDevice, WithoutItsDriverTheDeviceGetsNoMonitor) {
  sim::Machine machine = sim::default_machine();
  machine.drivers.clear();
  test::ScopedRoot root(machine);
  const RequestedMonitor monitor{0, {800, 600, 60, 1}};
  auto gate = create_session_gate({&monitor, 1});
  ASSERT_TRUE(gate.has_value()) << gate.error();
  std::atomic<bool> cancel{false};
  {
    auto device = create_virtual_display(cancel, core::steady_clock(), system_software_device());
    ASSERT_TRUE(device.has_value()) << device.error().to_display();
  }
  // Closing waited for the host to end: over its whole life no driver began the record.
  EXPECT_EQ(identity_sequence(0), 0u);
  EXPECT_TRUE(driver_protocol::read_driver_identities()->empty());
}

TEST(SimulatedSoftwareDevice, AMonitorThatDoesNotArriveStaysPendingAndIsNeverPublished) {
  test::ScopedRoot root(machine_with_knob("fail.IddCxMonitorArrival", 0xC0000001));
  const RequestedMonitor monitor{2, {800, 600, 60, 1}};
  auto gate = create_session_gate({&monitor, 1});
  ASSERT_TRUE(gate.has_value()) << gate.error();
  std::atomic<bool> cancel{false};
  {
    auto device = create_virtual_display(cancel, core::steady_clock(), system_software_device());
    ASSERT_TRUE(device.has_value()) << device.error().to_display();
    // Until the driver has begun the record (bounded).
    for (int i = 0; i < 400 && identity_sequence(2) == 0u; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_NE(identity_sequence(2).value_or(0), 0u);
  }
  // Closing waited for the host to end, so the failed arrival is all it did with the record.
  EXPECT_EQ(identity_sequence(2), 3u);
  EXPECT_TRUE(driver_protocol::read_driver_identities()->empty());
}

}  // namespace
}  // namespace vorn::virtual_display
