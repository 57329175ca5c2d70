// The enumeration core against the simulated display-configuration calls (Linux build).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display/display.h"
#include "sim/live_state.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"

namespace vorn::display {
namespace {

using namespace std::chrono_literals;

// Device paths of the two monitors of the default simulated machine. Physical rows use them as
// their ids; the desk monitor comes first, the laptop second.
constexpr char kDeskPath[] =
    "\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
constexpr char kLaptopPath[] =
    "\\\\?\\DISPLAY#LPX1403#4&1b9e6d2a&0&UID8388688#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The change is
// made before the machine is handed to a ScopedRoot.
sim::Machine machine_with(void (*change)(sim::Machine&)) {
  sim::Machine m = sim::default_machine();
  change(m);
  return m;
}

// A knob named "fail." plus a call makes that simulated call fail, and the same name with ".times"
// limits how many calls do. A failed ASSERT in here returns only from this helper; the calling
// test is marked as failed but runs on.
void set_knob(std::string name, std::int64_t value) {
  ASSERT_TRUE(sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    m.knobs[name] = value;
    return {};
  }));
}

// Gives each test its own root and a manual clock, so the pauses between retries are measured
// without real waiting.
class Enumeration : public testing::Test {
 protected:
  std::expected<DisplayList, DisplayReadError> read(bool with_details = true) {
    const auto start = clock_.now();
    auto rows = read_displays(with_details, clock_);
    // Recorded whether or not the read succeeded, and overwritten by the next read, so a test must
    // check slept_ before it reads again.
    slept_ = clock_.elapsed_since(start);
    return rows;
  }

  test::ScopedRoot root_;
  test::ManualClock clock_;
  core::Duration slept_{};
};

TEST_F(Enumeration, ReadsTheDefaultMachineWithDetails) {
  auto rows = read();
  ASSERT_TRUE(rows) << rows.error().to_debug();
  ASSERT_EQ(rows->size(), 2u);
  const Display& desk = (*rows)[0];
  EXPECT_EQ(desk.id, kDeskPath);
  EXPECT_EQ(desk.connector_index, 1u);
  EXPECT_EQ(desk.name, "Arden Q27");
  EXPECT_EQ(desk.device_name, "\\\\.\\DISPLAY1");
  EXPECT_EQ(desk.rect, (Rect{0, 0, 2560, 1440}));
  EXPECT_EQ(desk.native_width, 2560u);
  EXPECT_EQ(desk.native_height, 1440u);
  EXPECT_EQ(desk.physical_width_mm, 597.0);
  EXPECT_EQ(desk.physical_height_mm, 336.0);
  // The same rate as the fraction below, in millihertz: 241500000 / 4028320 is about 59.95055 Hz,
  // which rounds to 59951.
  EXPECT_EQ(desk.preferred_refresh_millihz, 59951u);
  EXPECT_EQ(desk.refresh_numerator, 241500000u);
  EXPECT_EQ(desk.refresh_denominator, 4028320u);
  EXPECT_TRUE(desk.primary);
  EXPECT_FALSE(desk.virtual_display);
  EXPECT_TRUE(desk.sunshine_id.has_value());
  const Display& laptop = (*rows)[1];
  EXPECT_EQ(laptop.id, kLaptopPath);
  EXPECT_EQ(laptop.name, "14.0-inch display");  // no friendly name: the EDID's diagonal
  // The rectangle holds edges, not sizes: it starts at the desk's right edge, 2560, and is 5440 -
  // 2560 = 2880 wide.
  EXPECT_EQ(laptop.rect, (Rect{2560, 0, 5440, 1800}));
  EXPECT_EQ(laptop.preferred_refresh_millihz, 120000u);
  EXPECT_FALSE(laptop.primary);
  EXPECT_NE(laptop.sunshine_id, desk.sunshine_id);
  EXPECT_EQ(slept_, 0ms);
}

TEST_F(Enumeration, WithoutDetailsReadsNoEdid) {
  auto rows = read(false);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  const Display& laptop = (*rows)[1];
  // A read without details leaves the id empty, although the device path is known; compare the
  // next test, where a details read that fails still gives one.
  EXPECT_EQ(laptop.sunshine_id, std::nullopt);
  EXPECT_EQ(laptop.physical_width_mm, std::nullopt);
  EXPECT_EQ(laptop.preferred_refresh_millihz, std::nullopt);
  EXPECT_EQ(laptop.name, "\\\\.\\DISPLAY2");  // no size to name it by
}

TEST_F(Enumeration, UnreadableMonitorDetailsLeaveOnlyTheDevicePath) {
  // Read before the knob is set, to have the id that includes the EDID for the comparison at the
  // end.
  auto with_edid = read();
  set_knob("fail.SetupDiGetClassDevsW", 13);
  auto rows = read();
  ASSERT_TRUE(rows) << rows.error().to_debug();
  const Display& laptop = (*rows)[1];
  EXPECT_EQ(laptop.physical_width_mm, std::nullopt);
  EXPECT_EQ(laptop.preferred_refresh_millihz, std::nullopt);
  EXPECT_EQ(laptop.name, "\\\\.\\DISPLAY2");
  ASSERT_TRUE(laptop.sunshine_id.has_value());  // named by its device path now
  EXPECT_NE(laptop.sunshine_id, (*with_edid)[1].sunshine_id);
}

TEST_F(Enumeration, RetriesFourTransientFailuresTwentyMillisecondsApart) {
  set_knob("fail.QueryDisplayConfig", 31);
  // Passes one to four fail and the fifth succeeds. With a pause after each failure that makes 4 x
  // 20 ms = 80 ms.
  set_knob("fail.QueryDisplayConfig.times", 4);
  auto rows = read();
  ASSERT_TRUE(rows) << rows.error().to_debug();
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_EQ(slept_, 80ms);
}

// The buffer sizes are asked for first in a pass, so their four failures use up passes one to four
// and the query is first reached in the fifth. The error returned is that of the last pass, and no
// pause follows it: still 80 ms.
TEST_F(Enumeration, FiveTransientFailuresGiveTheLast) {
  set_knob("fail.GetDisplayConfigBufferSizes", 5);
  set_knob("fail.GetDisplayConfigBufferSizes.times", 4);
  set_knob("fail.QueryDisplayConfig", 8);  // the fifth pass fails differently
  set_knob("fail.QueryDisplayConfig.times", 1);
  auto rows = read();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(),
            DisplayReadError::failure("QueryDisplayConfig failed with Win32 error 8"));
  EXPECT_EQ(slept_, 80ms);
}

// 122 is ERROR_INSUFFICIENT_BUFFER, the answer when the topology grew after its size was asked
// for. A single pass repeats the query by itself: two such answers are absorbed by the third
// attempt, three end the pass. read_displays_once keeps the outer retries out of the count.
TEST_F(Enumeration, QueriesAgainWhileTheTopologyChangesAtMostThreeTimes) {
  set_knob("fail.QueryDisplayConfig", 122);
  set_knob("fail.QueryDisplayConfig.times", 2);
  EXPECT_TRUE(read_displays_once(false));
  set_knob("fail.QueryDisplayConfig", 122);
  set_knob("fail.QueryDisplayConfig.times", 3);
  EXPECT_EQ(read_displays_once(false).error(),
            DisplayReadError::failure("display topology kept changing while it was read"));
}

// Another process of the root changes the machine: the laptop display is unplugged.
void unplug_laptop_in_another_process() {
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child reports through its exit code alone. It leaves by _exit, so that it neither goes on
  // with the parent's tests nor runs inherited exit handlers and destructors.
  if (child == 0) {
    auto changed = sim::modify_machine([](sim::Machine& m) -> std::expected<void, sim::SimError> {
      sim::find_monitor(m, "laptop")->plugged = false;
      return {};
    });
    ::_exit(changed ? 0 : 1);
  }
  int status = 0;
  // Waiting also guarantees that the change is complete before the parent reads again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Every simulated call reads the machine; the file is parsed again only once it has changed.
TEST_F(Enumeration, TheMachineIsParsedOncePerChangeOfItsFile) {
  ASSERT_TRUE(read());
  // Taken after a first successful read, so the machine has been parsed at least once and the
  // three reads that follow must add nothing.
  const std::uint64_t parsed = sim::machine_parse_count();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(read());
  EXPECT_EQ(sim::machine_parse_count(), parsed);

  // Made in another process, so this one can learn of the change only from the file.
  unplug_laptop_in_another_process();
  auto rows = read();
  ASSERT_TRUE(rows) << rows.error().to_debug();
  EXPECT_EQ(rows->size(), 1u);
  // A second read after the change must reuse the new parse, so the count rises by one in total,
  // not by one per read.
  ASSERT_TRUE(read());
  EXPECT_EQ(sim::machine_parse_count(), parsed + 1);
}

// The call is the knob's name without its "fail." prefix; the message is the whole expected error
// text.
struct CallCase {
  const char* name;
  const char* call;
  std::string message;
};

// Names the case in test listings.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// Enumeration already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FailedCall : public Enumeration, public testing::WithParamInterface<CallCase> {};

TEST_P(FailedCall, EndsThePassWithTheCallsLabel) {
  // No ".times" knob is set, and one pass is enough because the retries belong to read_displays.
  set_knob(std::string("fail.") + GetParam().call, 1168);
  EXPECT_EQ(read_displays_once(true).error(), DisplayReadError::failure(GetParam().message));
}

// DisplayConfigGetDeviceInfo serves several kinds of request, so the label in parentheses tells
// which one failed. The current mode case names the device instead of an error number.
INSTANTIATE_TEST_SUITE_P(
    Calls, FailedCall,
    testing::Values(CallCase{"BufferSizes", "GetDisplayConfigBufferSizes",
                             "GetDisplayConfigBufferSizes failed with Win32 error 1168"},
                    CallCase{"Query", "QueryDisplayConfig",
                             "QueryDisplayConfig failed with Win32 error 1168"},
                    CallCase{"Source", "DisplayConfigGetDeviceInfo(source)",
                             "DisplayConfigGetDeviceInfo(source) failed with Win32 error 1168"},
                    CallCase{"Target", "DisplayConfigGetDeviceInfo(target)",
                             "DisplayConfigGetDeviceInfo(target) failed with Win32 error 1168"},
                    CallCase{"Adapter", "DisplayConfigGetDeviceInfo(adapter)",
                             "DisplayConfigGetDeviceInfo(adapter) failed with Win32 error 1168"},
                    CallCase{"CurrentMode", "EnumDisplaySettingsExW",
                             "could not read current desktop mode for \\\\.\\DISPLAY1"}),
    [](const auto& p) { return std::string(p.param.name); });

// Such a path is skipped rather than failing the pass, so the laptop moves up to index 0.
TEST_F(Enumeration, APathWithoutASourceModeYieldsNoRow) {
  for (std::int64_t index : {99, 1}) {  // out of range; a target mode
    set_knob("path0.source_mode_index", index);
    auto rows = read();
    ASSERT_TRUE(rows) << rows.error().to_debug();
    ASSERT_EQ(rows->size(), 1u) << index;
    EXPECT_EQ((*rows)[0].id, kLaptopPath);
  }
}

TEST(EnumerationMachine, ARotatedDisplayKeepsItsNativeSize) {
  test::ScopedRoot root(machine_with([](sim::Machine& m) { m.monitors[0].rotation = 1; }));
  auto rows = read_displays_once(false);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  const Display& desk = (*rows)[0];
  // Only the desktop rectangle turns with the display, from 2560x1440 to 1440x2560. The native
  // size comes from the target mode's active size, which stays as it was.
  EXPECT_EQ(desk.rect, (Rect{0, 0, 1440, 2560}));
  EXPECT_EQ(desk.native_width, 2560u);
  EXPECT_EQ(desk.native_height, 1440u);
  EXPECT_EQ(desk.rotation, core::Rotation::Deg90);
}

// Covers two ways to lack an active size: path 0 has a target mode whose size is zero, path 1
// points at a mode of the wrong type. Both fall back to the source size, which is swapped only for
// the rotated desk; the laptop keeps 2880x1800.
TEST(EnumerationMachine, WithoutAnActiveSizeTheSourceSizeTurnsBack) {
  test::ScopedRoot root(machine_with([](sim::Machine& m) {
    m.monitors[0].rotation = 3;
    m.knobs["path0.zero_active_size"] = 1;
    m.knobs["path1.target_mode_index"] = 2;  // a source mode, not a target mode
  }));
  auto rows = read_displays_once(false);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  EXPECT_EQ((*rows)[0].native_width, 2560u);  // source 1440x2560, turned back
  EXPECT_EQ((*rows)[0].native_height, 1440u);
  EXPECT_EQ((*rows)[0].rotation, core::Rotation::Deg270);
  EXPECT_EQ((*rows)[1].native_width, 2880u);
  EXPECT_EQ((*rows)[1].native_height, 1800u);
}

TEST(EnumerationMachine, NoDisplayAtTheOriginMeansNoPrimary) {
  test::ScopedRoot root(machine_with([](sim::Machine& m) {
    // One pixel off is enough to lose the primary flag, which depends on the position and not on
    // the place in the list. The laptop, at (2560, -1800), does not take it over.
    m.monitors[0].x = 1;
    m.monitors[1].y = -1800;
  }));
  auto rows = read_displays_once(false);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  EXPECT_FALSE((*rows)[0].primary);
  EXPECT_FALSE((*rows)[1].primary);
}

// A monitor of our own virtual display device on a second adapter.
void add_virtual_monitor(sim::Machine& m, std::string adapter_path) {
  // Becomes index 1 of the adapters, which v.adapter refers to below. The identifier is given low
  // part first, while the error text prints the high part first: 00000001:0000beef.
  m.adapters.push_back({{0x0000BEEF, 1}, std::move(adapter_path)});
  // Copying the laptop keeps its 2880x1800 size, so x = -2880 places the new monitor flush against
  // the left edge of the desk.
  sim::Monitor v = m.monitors[1];
  v.name = "virtual";
  v.adapter = 1;
  v.target_id = 257;
  v.gdi_device_name = "\\\\.\\DISPLAY9";
  v.device_path = "\\\\?\\DISPLAY#VRN0001#1&0&UID257";
  v.x = -2880;
  m.monitors.push_back(v);
}

// One virtual display without a published identity fails the whole read, although the other two
// monitors are readable. The clock does not move, which shows that this error is not retried.
TEST(EnumerationMachine, AnUnpublishedVirtualDisplayFailsAtOnce) {
  test::ScopedRoot root(machine_with(
      [](sim::Machine& m) { add_virtual_monitor(m, "\\\\?\\SWD#VORN#VIRTUALDISPLAY-01#{x}"); }));
  test::ManualClock clock;
  const auto start = clock.now();
  auto rows = read_displays(false, clock);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), DisplayReadError::identity_pending(
                              "driver has not published the Windows target identity: "
                              "adapter=00000001:0000beef target=257"));
  EXPECT_EQ(clock.elapsed_since(start), 0ms);
}

// The adapter path differs from the one in the previous test only in its ending, -02 instead of
// -01. The monitor then counts as physical: it needs no published identity and its device path
// becomes its id.
TEST(EnumerationMachine, OnlyTheFullMarkerMakesADisplayVirtual) {
  test::ScopedRoot root(machine_with(
      [](sim::Machine& m) { add_virtual_monitor(m, "\\\\?\\SWD#VORN#VIRTUALDISPLAY-02#{x}"); }));
  auto rows = read_displays_once(false);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_FALSE((*rows)[2].virtual_display);
  EXPECT_EQ((*rows)[2].id, "\\\\?\\DISPLAY#VRN0001#1&0&UID257");
}

TEST(EnumerationMachine, AnUnpluggedMonitorHasNoRow) {
  test::ScopedRoot root(machine_with([](sim::Machine& m) { m.monitors[0].plugged = false; }));
  auto rows = read_displays_once(true);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].id, kLaptopPath);
}

TEST(EnumerationMachine, ABlankFriendlyNameWithoutEdidFallsBackToTheDeviceName) {
  test::ScopedRoot root(machine_with([](sim::Machine& m) {
    // A name of blanks counts as missing. With the EDID gone too there is no diagonal to name the
    // display by, so the last choice, the GDI device name, is used.
    m.monitors[0].friendly_name = " \t ";
    m.monitors[0].edid.clear();
  }));
  auto rows = read_displays_once(true);
  ASSERT_TRUE(rows) << rows.error().to_debug();
  EXPECT_EQ((*rows)[0].name, "\\\\.\\DISPLAY1");
  EXPECT_EQ((*rows)[0].physical_width_mm, std::nullopt);
  EXPECT_TRUE((*rows)[0].sunshine_id.has_value());  // from the device path
}

}  // namespace
}  // namespace vorn::display
