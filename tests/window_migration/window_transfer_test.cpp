/*
 * Tests how windows leave the virtual display when migration stops and how physical windows get
 * back to where they were, on a fake window API with three monitors. stop_window_scanner turns
 * groups into a plan, transfer_windows_from_virtual places the plan's windows and adds them to its
 * preserved records, and restore_windows_to_physical consumes the plan and returns its errors as
 * one text, or nothing. Other tests call the selection, snapshot and repair steps directly. Window
 * claims live outside the fixture, so a test that takes one has to release it.
 */
#include "window_migration/window_transfer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_window_api.h"
#include "support/diagnostics_capture.h"

namespace vorn::window_migration {
namespace {

using testing_support::FakeWindow;
using testing_support::FakeWindowApi;
using testing_support::Show;
using Errors = std::vector<std::string>;
using ReadResult = std::expected<display::DisplayList, display::DisplayReadError>;

constexpr Hmonitor kDesk = 0x10001, kLaptop = 0x10002, kVirtual = 0x10003;
// The displays stand side by side, so x alone tells them apart: 0 to 1920, 1920 to 3840 and 3840
// to 5760.
const Rect kDeskRect{0, 0, 1920, 1080}, kLaptopRect{1920, 0, 3840, 1200},
    kVirtualRect{3840, 0, 5760, 1080};
// The first three are 800 x 600 and lie 100 right of and 100 below their display's corner.
// kNowhere ends at x = -8200 and so touches no monitor.
const Rect kOnDesk{100, 100, 900, 700}, kOnLaptop{2020, 100, 2820, 700},
    kOnVirtual{3940, 100, 4740, 700}, kNowhere{-9000, 100, -8200, 700};

// The display that has the desk's rectangle is the primary one, so a row with another rectangle is
// secondary.
display::Display shown(std::string id, Rect rect, bool is_virtual = false) {
  return testing_support::display_row(std::move(id), rect, rect == kDeskRect, is_virtual);
}

// Tests use the positions: 0 is the desk and 1 the laptop. The virtual id is lower case here but
// partly upper case in group(), so stopping a group depends on the comparison that ignores case.
const display::DisplayList kDisplays{shown("desk", kDeskRect), shown("laptop", kLaptopRect),
                                     shown("vorn:connector:0", kVirtualRect, true)};

class WindowTransferTest : public ::testing::Test {
 protected:
  // The desk and laptop work areas are shorter than their monitors, 1040 of 1080 and 1152 of 1200,
  // so a placement that used the full monitor would show up in the expected rectangles.
  WindowTransferTest() {
    api.monitors = {{kDesk, {kDeskRect, {0, 0, 1920, 1040}, 1}, 96},
                    {kLaptop, {kLaptopRect, {1920, 0, 3840, 1152}, 0}, 96},
                    {kVirtual, {kVirtualRect, kVirtualRect, 0}, 96}};
  }
  // The reader looks at `readable` when it is called, so a test can change the topology after
  // building an environment. The result points into the fixture and must not outlive it.
  WindowEnvironment env() {
    return {&api, &clock, [this] { return readable; }};
  }
  // Adds a window to the fake system and returns the record a scanner would hold for it. Pass
  // moved = false for a window that migration did not place.
  TrackedWindow open(Rect where, Show show = Show::Normal, std::uint32_t pid = 100,
                     bool moved = true) {
    FakeWindow w;
    w.normal = where;
    w.show = show;
    w.process_id = pid;
    const FakeWindow& added = api.add(w);
    return {added.class_name, std::nullopt, added.hwnd, added.process_id,
            added.thread_id,  false,        moved};
  }
  // preserve_window can fail or succeed without a record. The two value() calls unwrap both layers
  // and throw if either is empty, which ends the test.
  PreservedWindow preserve(const TrackedWindow& w, const display::Display& on,
                           const display::DisplayList& displays = kDisplays) {
    auto record = preserve_window(env(), w, on, displays);
    EXPECT_TRUE(record.has_value()) << record.error();
    return record.value().value();
  }
  // Refers to the API's own window, so a change made through it is what the code under test sees
  // next.
  FakeWindow& fake(const TrackedWindow& w) { return *api.find(w.hwnd); }
  // Where the system put the window behind the migration's back.
  void shuffle(const TrackedWindow& w, Rect normal, Rect outer) {
    // The two rectangles are separate because a maximized window's outer rectangle differs from
    // the one it returns to. The show state stays as it was.
    fake(w).normal = normal;
    fake(w).outer = outer;
  }
  // Null when the window touches no monitor, instead of the nearest one, so a lost window can't
  // pass for a placed one.
  Hmonitor monitor_of(const TrackedWindow& w) {
    return api.monitor_from_window(w.hwnd, win32::kMonitorDefaultToNull);
  }
  // The history is passed in ready-made, so stopping can be tested without a scanner having
  // collected it.
  GroupMigration group(std::uint32_t id, std::vector<TrackedWindow> history,
                       std::string target = "desk") {
    WindowMigration m(env(), 9000 + id, std::move(history), kDeskRect);
    m.virtual_source_id = "VORN:connector:0";  // ids compare ignoring ASCII case
    return {std::move(target), id, std::move(m)};
  }

  // Must stay above `api`, which is built from it: members are initialized in the order of
  // declaration.
  test::ManualClock clock;
  FakeWindowApi api{clock};
  ReadResult readable = kDisplays;
};

struct NormalDisplayCase {
  const char* name;
  std::vector<const char*> order;
  Rect normal;
  const char* expected;
};
// Makes a failing case print its name instead of its raw bytes.
void PrintTo(const NormalDisplayCase& c, std::ostream* os) { *os << c.name; }

class NormalDisplayTest : public WindowTransferTest,
                          public ::testing::WithParamInterface<NormalDisplayCase> {};

TEST_P(NormalDisplayTest, LargestOverlapWinsAndTheLaterDisplayOnATie) {
  const NormalDisplayCase& c = GetParam();
  display::DisplayList displays;
  for (const char* id : c.order)
    displays.push_back(std::string(id) == "desk" ? kDisplays[0] : kDisplays[1]);
  // Being minimized makes the choice depend on the normal rectangle, since that is not where the
  // window currently is.
  const TrackedWindow w = open(c.normal, Show::Minimized);  // its normal rectangle is elsewhere
  const PreservedWindow p = preserve(w, kDisplays[0], displays);
  // display_id repeats the display the caller passed, while normal_display_id is worked out from
  // the overlap, so the two may differ.
  EXPECT_EQ(p.display_id, "desk");
  EXPECT_EQ(p.normal_display_id, c.expected);
  // The std::string makes this compare text; two const char* would compare addresses.
  EXPECT_EQ(p.normal_display_monitor.monitor,
            c.expected == std::string("desk") ? kDeskRect : kLaptopRect);
}

// From 1820 to 2620 a window has 100 px on the desk and 700 on the laptop. From 1420 to 2420 it
// has 500 px on both, a true tie, so only the list order decides. With no overlap the display
// passed to preserve_window is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalDisplayTest,
    ::testing::Values(
        NormalDisplayCase{"mostly_on_laptop", {"desk", "laptop"}, {1820, 100, 2620, 700}, "laptop"},
        NormalDisplayCase{"tie_goes_to_laptop_listed_later",
                          {"desk", "laptop"},
                          {1420, 100, 2420, 700},
                          "laptop"},
        NormalDisplayCase{
            "tie_goes_to_desk_listed_later", {"laptop", "desk"}, {1420, 100, 2420, 700}, "desk"},
        NormalDisplayCase{
            "nowhere_keeps_the_preserved_display", {"desk", "laptop"}, kNowhere, "desk"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WindowTransferTest, PhysicalSnapshotTakesEveryWindowIncludingMinimizedAndClaimedOnes) {
  const TrackedWindow normal = open(kOnDesk);
  const TrackedWindow minimized = open(kOnLaptop, Show::Minimized, 101);
  open(kOnVirtual, Show::Normal, 102);
  // A claim held under another token must not hide the window from the physical snapshot.
  ASSERT_TRUE(claim_window(77, WindowKey::of(normal)));
  auto preserved = snapshot_physical_windows(env(), kDisplays);
  // Released before the first assertion that could leave the test, so the claim can't leak into
  // later ones.
  release_all_window_claims(77);
  ASSERT_TRUE(preserved.has_value()) << preserved.error();
  // Three windows are open, but the one on the virtual display is left out.
  ASSERT_EQ(preserved->size(), 2u);
  EXPECT_EQ((*preserved)[0].window.hwnd, normal.hwnd);
  EXPECT_EQ((*preserved)[1].window.hwnd, minimized.hwnd);
  EXPECT_EQ((*preserved)[1].display_id, "laptop");

  // One display whose rectangle belongs to no monitor fails the whole snapshot, even though the
  // other displays are fine.
  display::DisplayList with_ghost = kDisplays;
  with_ghost.push_back(shown("ghost", kNowhere));
  EXPECT_EQ(snapshot_physical_windows(env(), with_ghost).error(),
            "preserved physical display rectangle is not attached to a monitor");
}

TEST_F(WindowTransferTest, DisplayThatMovedKeepsItsWindowsRelativeToItsCorner) {
  const TrackedWindow w = open(kOnLaptop);
  const std::vector<PreservedWindow> preserved{preserve(w, kDisplays[1])};
  const Rect moved{-1920, 0, 0, 1200};
  // The monitor and the display list both have to report the new place, because the repair is
  // given the list and reads monitors through the API.
  api.monitors[1].info = {moved, {-1920, 0, 0, 1152}, 0};
  shuffle(w, kOnDesk, kOnDesk);
  display::DisplayList after = kDisplays;
  after[1].rect = moved;
  ASSERT_EQ(repair_preserved_windows(env(), preserved, after), std::nullopt);
  // The window was 100 right of and 100 below the old corner (1920, 0). From the new corner
  // (-1920, 0) that gives (-1820, 100), and its 800 x 600 size is unchanged.
  EXPECT_EQ(fake(w).outer, (Rect{-1820, 100, -1020, 700}));
  EXPECT_EQ(monitor_of(w), kLaptop);
}

TEST_F(WindowTransferTest, MaximizedWindowMovedToThePrimaryIsMaximizedAgainWhereItWas) {
  const TrackedWindow w = open(kOnLaptop, Show::Maximized);
  const std::vector<PreservedWindow> preserved{preserve(w, kDisplays[1])};
  shuffle(w, kOnDesk, {0, 0, 1920, 1040});  // the restore put it on the primary, maximized
  ASSERT_EQ(monitor_of(w), kDesk);
  ASSERT_EQ(repair_preserved_windows(env(), preserved, kDisplays), std::nullopt);
  EXPECT_EQ(fake(w).show, Show::Maximized);
  EXPECT_EQ(monitor_of(w), kLaptop);
  // The normal rectangle must return as well, or leaving the maximized state would drop the window
  // on the desk.
  EXPECT_EQ(fake(w).normal, kOnLaptop);
}

TEST_F(WindowTransferTest, WindowAlreadyWhereItWasIsLeftAloneAndUnlogged) {
  const TrackedWindow normal = open(kOnLaptop);
  const TrackedWindow maximized = open(kOnDesk, Show::Maximized, 101);
  const std::vector<PreservedWindow> preserved{preserve(normal, kDisplays[1]),
                                               preserve(maximized, kDisplays[0])};
  vorn::test::DiagnosticsCapture capture;
  // Drops what the setup may have recorded, so the comparison below covers the repair alone.
  api.calls.clear();
  EXPECT_EQ(repair_preserved_windows(env(), preserved, kDisplays), std::nullopt);
  EXPECT_EQ(api.calls, Errors{});
  EXPECT_TRUE(capture.records("windows", "physical-repair").empty());
}

TEST_F(WindowTransferTest, GoneDisplayGivesOneEntryPerWindowAndGoneWindowsNone) {
  const TrackedWindow a = open(kOnLaptop, Show::Normal, 100);
  const TrackedWindow b = open(kOnLaptop, Show::Normal, 101);
  const TrackedWindow closed = open(kOnLaptop, Show::Normal, 102);
  const std::vector<PreservedWindow> preserved{preserve(a, kDisplays[1]), preserve(b, kDisplays[1]),
                                               preserve(closed, kDisplays[1])};
  // Closed only after it was preserved, so its record is still in the list and the repair has to
  // skip it without an error.
  fake(closed).alive = false;
  EXPECT_EQ(repair_preserved_windows(env(), preserved, {kDisplays[0]}),
            "preserved physical display is unavailable (pid 100, class App); "
            "preserved physical display is unavailable (pid 101, class App)");
  // An empty display list gives the same text as a list that merely lacks the laptop.
  EXPECT_EQ(repair_preserved_windows(env(), preserved, {}),
            "preserved physical display is unavailable (pid 100, class App); "
            "preserved physical display is unavailable (pid 101, class App)");
}

// `known` says whether the virtual display's monitor can be named; without it the selection gets a
// null handle. `expected` lists window names in history order.
struct SelectionCase {
  const char* name;
  bool rollback;
  bool known;
  std::vector<const char*> expected;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public WindowTransferTest,
                      public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, KeepsMovedWindowsThatAreStillThereByWhereTheyLie) {
  const SelectionCase& c = GetParam();
  // One window for each reason to be kept or dropped. The names let a failure say which window was
  // wrongly chosen, where a handle would say little.
  const std::vector<std::pair<const char*, TrackedWindow>> named{
      {"on_virtual", open(kOnVirtual)},
      {"on_no_monitor", open(kNowhere)},
      {"not_moved", open(kOnVirtual, Show::Normal, 100, false)},
      {"on_desk", open(kOnDesk)},
      {"closed", open(kOnVirtual)}};
  fake(named[4].second).alive = false;
  std::vector<TrackedWindow> history;
  for (const auto& [name, w] : named) history.push_back(w);
  std::vector<const char*> selected;
  for (const TrackedWindow& w :
       select_windows_to_transfer(api, history, c.rollback, c.known, c.known ? kVirtual : 0)) {
    // Translates the handle back to its name, since the selection returns only window records.
    for (const auto& [name, n] : named)
      if (n.hwnd == w.hwnd) selected.push_back(name);
  }
  // Both sides become std::string so that text is compared and not pointers.
  EXPECT_EQ(std::vector<std::string>(selected.begin(), selected.end()),
            std::vector<std::string>(c.expected.begin(), c.expected.end()));
}

// A normal stop takes windows on the virtual monitor, or those on no monitor if the virtual one is
// unknown. A rollback takes both kinds when it is known. The unmoved, closed and desk windows are
// expected in none of the cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(SelectionCase{"stop_known", false, true, {"on_virtual"}},
                      SelectionCase{"stop_unknown", false, false, {"on_no_monitor"}},
                      SelectionCase{"rollback_known", true, true, {"on_virtual", "on_no_monitor"}},
                      SelectionCase{"rollback_unknown", true, false, {"on_no_monitor"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WindowTransferTest, NormalStopTakesEverythingOnTheVirtualDisplayAndARollbackOnlyTheMoved) {
  const TrackedWindow tracked = open(kOnVirtual);
  const TrackedWindow lost = open(kNowhere);
  // Not in the group's history and not moved by migration: a window the user put on the virtual
  // display. A normal stop must find it by looking at the system.
  const TrackedWindow users = open(kOnVirtual, Show::Minimized, 101, false);
  for (const bool rollback : {false, true}) {
    WindowTransferPlan plan = stop_window_scanner(
        env(),
        [&] {
          std::vector<GroupMigration> groups;
          groups.push_back(group(0, {tracked, lost}));
          return groups;
        }(),
        rollback);
    ASSERT_EQ(plan.transfers.size(), 1u);
    std::vector<Hwnd> hwnds;
    for (const TrackedWindow& w : plan.transfers[0].windows) hwnds.push_back(w.hwnd);
    // The virtual monitor is known here, so a normal stop leaves out the window on no monitor,
    // while a rollback takes it and leaves the user's window.
    const std::vector<Hwnd> expected = rollback ? std::vector<Hwnd>{tracked.hwnd, lost.hwnd}
                                                : std::vector<Hwnd>{tracked.hwnd, users.hwnd};
    EXPECT_EQ(hwnds, expected) << "rollback " << rollback;
    EXPECT_EQ(plan.errors, Errors{});
    ASSERT_TRUE(plan.preserved.has_value());
    // The snapshot succeeded but found nothing, as none of the three windows is on a physical
    // display. That differs from an absent list, which means the snapshot failed.
    EXPECT_TRUE(plan.preserved->empty());
    EXPECT_EQ(plan.transfers[0].target_id, "desk");
  }
}

TEST_F(WindowTransferTest, WindowSelectedByTwoGroupsMovesOnceWithTheEarlierGroup) {
  const TrackedWindow w = open(kNowhere);
  std::vector<GroupMigration> groups;
  groups.push_back(group(0, {w}));
  groups.push_back(group(1, {w}, "laptop"));
  // It has to be a rollback: with the virtual monitor known, a normal stop would not select a
  // window that is on no monitor.
  WindowTransferPlan plan = stop_window_scanner(env(), std::move(groups), true);
  ASSERT_EQ(plan.transfers.size(), 2u);
  EXPECT_EQ(plan.transfers[0].windows.size(), 1u);
  // The later group keeps its entry in the plan but loses the window, so the laptop is not used as
  // a second target.
  EXPECT_TRUE(plan.transfers[1].windows.empty());
  transfer_windows_from_virtual(plan, kDisplays);
  EXPECT_EQ(monitor_of(w), kDesk);
  EXPECT_EQ(restore_windows_to_physical(std::move(plan), kDisplays), std::nullopt);
}

TEST_F(WindowTransferTest, WindowsArePlacedLastFirstWithCascadeOffsetsByListPosition) {
  const std::vector<TrackedWindow> windows{open(kOnVirtual, Show::Normal, 100),
                                           open(kOnVirtual, Show::Normal, 101),
                                           open(kOnVirtual, Show::Normal, 102)};
  // Built by hand with no errors and no physical snapshot, so the preserved list checked below
  // comes from the transfer alone.
  WindowTransferPlan plan{{{"desk", windows, 0}}, {}, std::nullopt, env()};
  vorn::test::DiagnosticsCapture capture;
  transfer_windows_from_virtual(plan, kDisplays);
  EXPECT_EQ(plan.errors, Errors{});
  // A placed window is taken out of its transfer, so what is left there would be windows still to
  // be moved.
  EXPECT_TRUE(plan.transfers[0].windows.empty());
  // The desk's work area is 1920 x 1040: 1440 x 780 windows, cascaded over 64 px.
  const std::vector<Rect> expected{
      {208, 98, 1648, 878}, {240, 130, 1680, 910}, {272, 162, 1712, 942}};
  // A centred window starts at (1920 - 1440) / 2 = 240 and (1040 - 780) / 2 = 130. List positions
  // 0, 1 and 2 shift both by -32, 0 and +32, so the first starts at (208, 98). The offset follows
  // the list position, not the order of placing.
  for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(fake(windows[i]).outer, expected[i]);
  const auto before = capture.records("windows", "transfer-before");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_TRUE(plan.preserved.has_value());
  ASSERT_EQ(plan.preserved->size(), 3u);
  // k counts placements, which run backwards through the list: k = 0 is windows[2] with pid 102,
  // and k = 2 is windows[0] with pid 100.
  for (std::size_t k = 0; k < 3; ++k) {
    // The trailing space stops "pid=102" from also matching a longer number.
    EXPECT_NE(before[k].message.find("pid=" + std::to_string(102 - k) + " "), std::string::npos)
        << before[k].message;
    EXPECT_EQ((*plan.preserved)[k].window.hwnd, windows[2 - k].hwnd);
    EXPECT_EQ((*plan.preserved)[k].display_id, "desk");
  }
}

TEST_F(WindowTransferTest, TargetThatIsGoneSendsTheWindowsToThePrimaryDisplay) {
  const TrackedWindow w = open(kOnVirtual);
  WindowTransferPlan plan{{{"unplugged", {w}, 3}}, {}, std::nullopt, env()};
  transfer_windows_from_virtual(plan, kDisplays);
  // Falling back to the primary display is not reported as an error.
  EXPECT_EQ(plan.errors, Errors{});
  EXPECT_EQ(monitor_of(w), kDesk);
}

TEST_F(WindowTransferTest, FailedPhysicalSnapshotStillPreservesTheTransferredWindows) {
  const TrackedWindow w = open(kOnVirtual);
  display::DisplayList with_ghost = kDisplays;
  with_ghost.push_back(shown("ghost", kNowhere));
  // Only the topology read during the stop contains the ghost. The transfer below gets the intact
  // list.
  readable = with_ghost;
  std::vector<GroupMigration> groups;
  groups.push_back(group(0, {w}));
  WindowTransferPlan plan = stop_window_scanner(env(), std::move(groups), false);
  EXPECT_EQ(plan.errors, Errors{"physical snapshot: preserved physical display rectangle is not "
                                "attached to a monitor"});
  // Absent, not empty: the snapshot failed as a whole. The transfer then starts a new list, which
  // holds just the window it moved.
  EXPECT_FALSE(plan.preserved.has_value());
  transfer_windows_from_virtual(plan, kDisplays);
  ASSERT_TRUE(plan.preserved.has_value());
  ASSERT_EQ(plan.preserved->size(), 1u);
  EXPECT_EQ((*plan.preserved)[0].window.hwnd, w.hwnd);
}

TEST_F(WindowTransferTest, WithNoDisplayEveryGroupWithWindowsReportsItAndNothingMoves) {
  readable = std::unexpected(display::DisplayReadError::failure("QueryDisplayConfig failed"));
  // With no readable topology the virtual monitor is unknown, and a normal stop then selects
  // windows on no monitor. That is why both windows are placed nowhere.
  const TrackedWindow a = open(kNowhere, Show::Normal, 100);
  const TrackedWindow b = open(kNowhere, Show::Normal, 101);
  std::vector<GroupMigration> groups;
  groups.push_back(group(0, {a}));
  groups.push_back(group(1, {}));
  groups.push_back(group(2, {b}));
  WindowTransferPlan plan = stop_window_scanner(env(), std::move(groups), false);
  api.calls.clear();
  transfer_windows_from_virtual(plan, {});
  EXPECT_EQ(api.calls, Errors{});
  // The stop's own error comes first, followed by the groups in order. Group 1 has no windows, so
  // it adds nothing.
  EXPECT_EQ(restore_windows_to_physical(std::move(plan), {}),
            "stop topology: QueryDisplayConfig failed; "
            "group 0 target and primary display are unavailable; "
            "group 2 target and primary display are unavailable");
}

TEST_F(WindowTransferTest, StopReleasesTheGroupsClaimsAndLeavesWindowsThatLeftTheVirtualDisplay) {
  const TrackedWindow w = open(kOnDesk);
  std::vector<GroupMigration> groups;
  groups.push_back(group(4, {w}));
  // Takes the claim the scanner would hold for this window, so that the stop has something to
  // release.
  ASSERT_TRUE(claim_window(groups[0].migration.token, WindowKey::of(w)));
  // Copied now because the groups are moved into the stop below.
  const std::uint64_t token = groups[0].migration.token;
  WindowTransferPlan plan = stop_window_scanner(env(), std::move(groups), false);
  // A claim under another token can succeed only once the group's own claim is gone.
  EXPECT_TRUE(claim_window(token + 1, WindowKey::of(w)));
  release_all_window_claims(token + 1);
  EXPECT_TRUE(plan.transfers.at(0).windows.empty());  // it left the virtual display
}

}  // namespace
}  // namespace vorn::window_migration
