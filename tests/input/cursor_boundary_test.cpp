/*
 * Checks the rules that confine the cursor for a guard: which rectangle is clipped, which earlier
 * clip is saved and given back, and how failures are reported. The table tests seed a fake cursor
 * API and a guard state, make one call, then compare the error, the recorded clip attempts and the
 * state left behind. Seeding writes the fake's fields directly, because going through clip_cursor
 * would add entries to the recorded calls. The later tests cover refresh_guard_boundary, which
 * rebuilds the map before it clips, and the place_cursor functions, whose effect on shared atomics
 * is watched from inside the placement.
 */
#include "input/cursor_boundary.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "fake_cursor_api.h"
#include "input/cursor_placement.h"

namespace vorn::input {
namespace {

using testing_fakes::FakeCursorApi;

// The monitors stand side by side and right and bottom edges are exclusive, so the desk ends at x
// 2560 exactly where the laptop begins. Their heights differ, which lets a test tell the edges of
// one from another.
constexpr Rect kScreen{0, 0, 7360, 1800};
constexpr Rect kDesk{0, 0, 2560, 1440};
constexpr Rect kLaptop{2560, 0, 5440, 1800};
constexpr Rect kVirtual{5440, 0, 7360, 1080};
// Joining kLaptop and kVirtual gives left 2560, right 7360 and bottom max(1800, 1080) = 1800. The
// box therefore also covers the strip below kVirtual, which belongs to no monitor.
constexpr Rect kBox{2560, 0, 7360, 1800};     // the allowed monitors' bounding box
// Must differ from kScreen and from every clip the guard sets, since a foreign clip is recognised
// only by not matching them.
constexpr Rect kForeign{100, 100, 500, 500};  // another program's clip
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint8_t kNothing = CursorClipState::kNothingSaved;

// Registers the desk as the display that shows the virtual monitor. That takes the desk out of the
// allowed monitors and leaves the laptop and the virtual one, whose bounding box is kBox.
std::shared_ptr<const NavigationMap> desk_map() {
  auto map =
      NavigationMap::build({{1, kDesk, kVirtual}}, std::vector<Rect>{kDesk, kLaptop, kVirtual});
  return std::make_shared<const NavigationMap>(*map);
}

// Screenshot navigation with the cursor on the desk display showing the virtual monitor.
std::optional<ScreenshotNavigation> desk_navigation() {
  // Each pair gives a monitor and the place where it appears. The point {10, 10} lies in kDesk,
  // the appearance of kVirtual, so navigation is expected to clip to kDesk and not to kVirtual.
  return ScreenshotNavigation::create({{kLaptop, kLaptop}, {kVirtual, kDesk}}, {10, 10}, 0);
}

// Builds the expected text from the same SystemError the fake returns, so the tests do not depend
// on how the system words the error.
std::string denied(const char* label) {
  return std::string(label) +
         " failed: " + platform::SystemError::win32(kAccessDenied).to_display();
}

// Gives an empty string for success. A test that expects a failure then shows a plain text
// mismatch instead of reading an error that is not there.
std::string error_text(const std::expected<void, std::string>& result) {
  return result ? "" : result.error();
}

// The defaults describe a guard that needs no boundary: no map, no screenshot and no capture, so a
// clip it still holds has to be given back.
struct Inputs {
  bool map = false;
  bool navigation = false;
  std::uint64_t pause_count = 0;
  std::optional<Rect> capture;
};

// One row of the table. before is what the guard believes and actual is what the system reports;
// when the two disagree, another program has changed the clip. In the states, the last value tells
// what was saved: 1 for a free cursor, 0 for a real restriction, kNothing for no saved clip.
struct BoundaryCase {
  const char* name;
  CursorClipState before;
  Rect actual;
  Inputs inputs;
  bool clip_fails;
  std::vector<std::optional<Rect>> calls;  // ClipCursor calls; nullopt frees the cursor
  CursorClipState after;
  const char* error;  // the label of the failed call, or "" for success
};

const Inputs kWithMap{true, false, 0, std::nullopt};
// Keeps the map set beside the capture, so a row using it proves that the capture is preferred and
// not merely the only candidate.
const Inputs kCapturing{true, false, 0, kVirtual};
// The pause count is raised here too. Navigation has to win over the pause, because the same count
// without navigation, as in kPaused, frees the cursor.
const Inputs kNavigating{true, true, 1, std::nullopt};  // during a screenshot
const Inputs kPaused{true, false, 1, std::nullopt};     // a screenshot without navigation

// GoogleTest finds this by argument lookup and prints the row's name on failure instead of the raw
// bytes of the struct.
void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.name; }

class ApplyCursorBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(ApplyCursorBoundary, MovesBetweenFreeAndGuardClip) {
  const BoundaryCase& c = GetParam();
  FakeCursorApi api;
  api.clip = c.actual;
  // The fake records an attempt before it fails it, so a failing row still lists the call while
  // the clip in force stays as it was.
  if (c.clip_fails) api.fail_clip = kAccessDenied;
  GuardSharedState state;
  state.cursor_clip = c.before;
  if (c.inputs.map) state.navigation_map = desk_map();
  if (c.inputs.navigation) state.screenshot_navigation = desk_navigation();
  state.screenshot_pause_count = c.inputs.pause_count;
  state.capture_clip = c.inputs.capture;

  auto applied = apply_cursor_boundary(state, api);
  // An empty label means success is expected. Otherwise the label is expanded by denied, which
  // also pins down which of the calls reported the failure.
  if (*c.error == '\0')
    EXPECT_TRUE(applied.has_value()) << applied.error();
  else
    EXPECT_EQ(error_text(applied), denied(c.error));
  EXPECT_EQ(api.clip_calls, c.calls);
  // Compares the whole state, not just the clip in force, so a row also notices a saved clip that
  // was lost or overwritten.
  EXPECT_EQ(state.cursor_clip, c.after);
}

// The rows follow a clip through its life. With kScreen in force, the guard saves it with a 1 and
// clips to kBox; on release it passes nullopt. Over kForeign only a capture clips, saving kForeign
// with a 0, and afterwards that rectangle itself is set again. If the system reports kForeign
// while the guard believes in kBox, it makes no call and forgets its saved clip, so it cannot undo
// the other program's change. A failed call leaves the state as it was, so the saved clip is not
// lost.
INSTANTIATE_TEST_SUITE_P(
    States, ApplyCursorBoundary,
    testing::Values(
        BoundaryCase{"first_application_saves_the_free_clip",
                     {},
                     kScreen,
                     kWithMap,
                     false,
                     {kBox},
                     {true, kBox, kScreen, 1},
                     ""},
        BoundaryCase{"again_with_the_clip_in_force_calls_nothing",
                     {true, kBox, kScreen, 1},
                     kBox,
                     kWithMap,
                     false,
                     {},
                     {true, kBox, kScreen, 1},
                     ""},
        BoundaryCase{"foreign_change_is_given_up",
                     {true, kBox, kScreen, 1},
                     kForeign,
                     kWithMap,
                     false,
                     {},
                     {false, kBox, kScreen, kNothing},
                     ""},
        BoundaryCase{
            "foreign_clip_before_start_gets_no_box", {}, kForeign, kWithMap, false, {}, {}, ""},
        BoundaryCase{"capture_wins_over_the_box",
                     {true, kBox, kScreen, 1},
                     kBox,
                     kCapturing,
                     false,
                     {kVirtual},
                     {true, kVirtual, kScreen, 1},
                     ""},
        BoundaryCase{"capture_clips_over_a_foreign_clip",
                     {},
                     kForeign,
                     kCapturing,
                     false,
                     {kVirtual},
                     {true, kVirtual, kForeign, 0},
                     ""},
        BoundaryCase{"foreign_clip_back_after_the_capture",
                     {true, kVirtual, kForeign, 0},
                     kVirtual,
                     kWithMap,
                     false,
                     {kForeign},
                     {false, kVirtual, kForeign, kNothing},
                     ""},
        BoundaryCase{"navigation_clips_to_the_appearance",
                     {true, kBox, kScreen, 1},
                     kBox,
                     kNavigating,
                     false,
                     {kDesk},
                     {true, kDesk, kScreen, 1},
                     ""},
        BoundaryCase{"screenshot_without_navigation_frees",
                     {true, kBox, kScreen, 1},
                     kBox,
                     kPaused,
                     false,
                     {std::nullopt},
                     {false, kBox, kScreen, kNothing},
                     ""},
        BoundaryCase{"no_map_frees",
                     {true, kBox, kScreen, 1},
                     kBox,
                     {},
                     false,
                     {std::nullopt},
                     {false, kBox, kScreen, kNothing},
                     ""},
        BoundaryCase{"nothing_needed_nothing_saved", {}, kScreen, {}, false, {}, {}, ""},
        BoundaryCase{
            "failed_clip_keeps_the_state", {}, kScreen, kWithMap, true, {kBox}, {}, "ClipCursor"},
        BoundaryCase{"failed_change_keeps_the_state",
                     {true, kBox, kScreen, 1},
                     kBox,
                     kCapturing,
                     true,
                     {kVirtual},
                     {true, kBox, kScreen, 1},
                     "ClipCursor"},
        BoundaryCase{"failed_restore_keeps_the_state",
                     {true, kBox, kScreen, 1},
                     kBox,
                     {},
                     true,
                     {std::nullopt},
                     {true, kBox, kScreen, 1},
                     "ClipCursor restore"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The fake reports the screen as origin and size, so the right edge has to be computed: -1920 +
// 4480 = 2560. An origin below zero shows that the size alone is not taken for the edge.
TEST(ReadCursorClip, UnrestrictedMeansTheWholeVirtualScreen) {
  FakeCursorApi api;
  api.virtual_screen = {-1920, -200, 2560, 1440};
  api.clip = api.virtual_screen;
  auto free = read_cursor_clip(api);
  ASSERT_TRUE(free.has_value());
  EXPECT_TRUE(free->unrestricted);
  // One row less at the bottom already counts as a restriction, so the comparison is exact.
  api.clip = {-1920, -200, 2560, 1439};
  EXPECT_FALSE(read_cursor_clip(api)->unrestricted);
  api.fail_get_clip = kAccessDenied;
  EXPECT_EQ(read_cursor_clip(api).error(), denied("GetClipCursor"));
}

// Both metrics are 0 here and are raised to 1, so the whole screen becomes {0, 0, 1, 1} and equals
// the clip.
TEST(ReadCursorClip, AnEmptyVirtualScreenCountsAsOnePixel) {
  FakeCursorApi api;
  api.virtual_screen = {0, 0, 0, 0};
  api.clip = {0, 0, 1, 1};
  EXPECT_TRUE(read_cursor_clip(api)->unrestricted);
}

// Unlike in BoundaryCase, error holds the complete text, because these refusals come from the
// guard's own rules and carry no system error.
struct ReturnCase {
  const char* name;
  CursorClipState before;
  Rect actual;
  Point point;
  std::vector<std::optional<Rect>> calls;
  Rect guard_clip_after;
  const char* error;
};

void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.name; }

class PrepareReturnClip : public testing::TestWithParam<ReturnCase> {};

// Before the cursor is put back at a point, the guard's clip must contain it. The clip is only
// ever widened here, so edges the point does not cross keep their values.
TEST_P(PrepareReturnClip, GrowsTheGuardClipToHoldThePoint) {
  const ReturnCase& c = GetParam();
  FakeCursorApi api;
  api.clip = c.actual;
  GuardSharedState state;
  state.cursor_clip = c.before;
  auto prepared = prepare_return_clip(state, api, c.point);
  if (*c.error == '\0')
    EXPECT_TRUE(prepared.has_value()) << prepared.error();
  else
    EXPECT_EQ(error_text(prepared), c.error);
  EXPECT_EQ(api.clip_calls, c.calls);
  EXPECT_EQ(state.cursor_clip.guard_clip, c.guard_clip_after);
}

// The guard holds kBox and has saved a free cursor.
constexpr CursorClipState kBoxed{true, kBox, kScreen, 1};
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Right and bottom are exclusive, so holding x 7360 takes a right edge of 7361, while holding x
// 2559 just moves the left edge to 2559. A coordinate of kMax would need an edge of kMax + 1,
// which does not fit in 32 bits, so it is refused before any call. The foreign rows use {100,
// 100}, which lies inside kForeign: the refusal depends on who owns the clip, not on whether the
// point fits.
INSTANTIATE_TEST_SUITE_P(
    Points, PrepareReturnClip,
    testing::Values(ReturnCase{"inside_changes_nothing", kBoxed, kBox, {3000, 500}, {}, kBox, ""},
                    ReturnCase{"one_left_grows_one_pixel",
                               kBoxed,
                               kBox,
                               {2559, 500},
                               {Rect{2559, 0, 7360, 1800}},
                               {2559, 0, 7360, 1800},
                               ""},
                    ReturnCase{"past_right_and_bottom",
                               kBoxed,
                               kBox,
                               {7360, 1800},
                               {Rect{2560, 0, 7361, 1801}},
                               {2560, 0, 7361, 1801},
                               ""},
                    ReturnCase{"x_at_the_limit",
                               kBoxed,
                               kBox,
                               {kMax, 5},
                               {},
                               kBox,
                               "screenshot return point is out of range"},
                    ReturnCase{"y_at_the_limit",
                               kBoxed,
                               kBox,
                               {5, kMax},
                               {},
                               kBox,
                               "screenshot return point is out of range"},
                    ReturnCase{"free_cursor_needs_nothing", {}, kScreen, {100, 100}, {}, {}, ""},
                    ReturnCase{"foreign_clip_refuses",
                               {},
                               kForeign,
                               {100, 100},
                               {},
                               {},
                               "cursor clip is controlled by another application"},
                    ReturnCase{"foreign_change_refuses",
                               kBoxed,
                               kForeign,
                               {100, 100},
                               {},
                               kBox,
                               "cursor clip is controlled by another application"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The point {0, 0} lies left of kBox, so a wider clip has to be tried. When that fails, the state
// must still name kBox, the clip really in force, or the next comparison would take it for a
// foreign one.
TEST(PrepareReturnClip, AFailedClipKeepsTheGuardClip) {
  FakeCursorApi api;
  api.clip = kBox;
  api.fail_clip = kAccessDenied;
  GuardSharedState state;
  state.cursor_clip = kBoxed;
  EXPECT_EQ(error_text(prepare_return_clip(state, api, {0, 0})),
            denied("ClipCursor return preparation"));
  EXPECT_EQ(state.cursor_clip, kBoxed);
}

// Both calls name window 7, so the second registration replaces the first instead of joining it.
// Had both stayed, the laptop would still be excluded from the allowed monitors.
TEST(RefreshGuardBoundary, ReplacesTheWindowsRegistrationAndClips) {
  FakeCursorApi api;
  InputGuardShared shared;
  shared.state.screenshot_navigation = desk_navigation();
  refresh_guard_boundary(shared, api, {kDesk, kLaptop, kVirtual},
                         GuardRegistration{7, kLaptop, kVirtual});
  refresh_guard_boundary(shared, api, {kDesk, kLaptop, kVirtual},
                         GuardRegistration{7, kDesk, kVirtual});
  EXPECT_EQ(shared.state.registrations, (std::vector<GuardRegistration>{{7, kDesk, kVirtual}}));
  // Navigation built for the old layout must go, since it would take precedence over the new box.
  EXPECT_FALSE(shared.state.screenshot_navigation.has_value());
  ASSERT_NE(shared.state.navigation_map, nullptr);
  EXPECT_EQ(shared.state.navigation_map->allowed_monitors(),
            (std::vector<Rect>{kLaptop, kVirtual}));
  EXPECT_EQ(api.clip, kBox);
}

// The empty monitor list stands for the failed read. The first refresh is needed so that there is
// a clip to give back.
TEST(RefreshGuardBoundary, AFailedReadLeavesNoMapAndGivesTheClipBack) {
  FakeCursorApi api;
  InputGuardShared shared;
  refresh_guard_boundary(shared, api, {kDesk, kLaptop, kVirtual},
                         GuardRegistration{7, kDesk, kVirtual});
  ASSERT_EQ(api.clip, kBox);
  refresh_guard_boundary(shared, api, {}, std::nullopt);
  EXPECT_FALSE(shared.state.monitors_known);
  EXPECT_EQ(shared.state.navigation_map, nullptr);
  // The saved clip was the free cursor, so giving it back is a call with nullopt and not with a
  // rectangle.
  EXPECT_EQ(api.clip_calls.back(), std::nullopt);
  EXPECT_EQ(shared.state.cursor_clip.saved_state, kNothing);
}

// A clip that cannot be set is reported on stderr only, and the new map stays in place for the
// guard to use.
TEST(RefreshGuardBoundary, WarnsWhenTheClipCannotBeSet) {
  FakeCursorApi api;
  api.fail_clip = kAccessDenied;
  InputGuardShared shared;
  testing::internal::CaptureStderr();
  refresh_guard_boundary(shared, api, {kDesk, kLaptop, kVirtual},
                         GuardRegistration{7, kDesk, kVirtual});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: cursor boundary refresh failed: " + denied("ClipCursor") + "\n");
  EXPECT_NE(shared.state.navigation_map, nullptr);
}

// The three variants print the same line on failure, so the captured text is that line three
// times.
TEST(PlaceCursor, AFailureIsAWarningAndFalse) {
  FakeCursorApi api;
  InputGuardShared shared;
  EXPECT_TRUE(place_cursor({30, 40}, api));
  EXPECT_EQ(api.position, (Point{30, 40}));
  api.fail_set_pos = kAccessDenied;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(place_cursor({1, 1}, api));
  EXPECT_FALSE(place_cursor_injecting({1, 1}, shared, api));
  EXPECT_FALSE(place_cursor_marked({1, 1}, shared, api));
  const std::string line = "warning: cursor handoff failed: " +
                           platform::SystemError::win32(kAccessDenied).to_display() + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
  // The depth has to come back to 0 on the failure path as well, or later input would still look
  // like the guard's own.
  EXPECT_EQ(shared.self_injection_depth.load(), 0);
}

// Records the guard's atomic words at the moment of the placement.
class ObservingCursorApi final : public CursorApi {
 public:
  // Keeps a reference, so the shared state must outlive this object; the tests declare it first.
  explicit ObservingCursorApi(InputGuardShared& shared) : shared_(shared) {}
  // Starts at -1, a value the depth does not take in these tests, so a placement that was never
  // made cannot pass for one made at depth 0.
  std::int64_t depth_seen = -1;
  std::uint64_t mark_seen = 0;
  std::uint64_t tick = 1000;

  std::expected<Rect, platform::SystemError> get_clip_cursor() override { return Rect{}; }
  std::expected<void, platform::SystemError> clip_cursor(std::optional<Rect>) override {
    return {};
  }
  std::expected<Point, platform::SystemError> get_cursor_pos() override { return Point{}; }
  // Reads the atomics while the caller is in the middle of its placement, the only moment at which
  // a temporary change can be seen.
  std::expected<void, platform::SystemError> set_cursor_pos(Point) override {
    depth_seen = shared_.self_injection_depth.load();
    mark_seen = shared_.suppress_mark.load();
    tick += 20;  // the placement takes a while
    return {};
  }
  int get_system_metrics(int) override { return 0; }
  std::uint64_t get_tick_count64() override { return tick; }

 private:
  InputGuardShared& shared_;
};

// The depth is 1 during the call and 0 after it, so it is raised before the placement and lowered
// again afterwards.
TEST(PlaceCursor, InjectingRaisesTheDepthAroundTheCall) {
  InputGuardShared shared;
  ObservingCursorApi api(shared);
  EXPECT_TRUE(place_cursor_injecting({5, 5}, shared, api));
  EXPECT_EQ(api.depth_seen, 1);
  EXPECT_EQ(shared.self_injection_depth.load(), 0);
}

// The mark is the current tick plus one: 1000 gives 1001 before the placement, and 1020 gives 1021
// after it. The second raise covers events stamped while the placement was running.
TEST(PlaceCursor, MarkedRaisesTheSuppressMarkBeforeAndAfter) {
  InputGuardShared shared;
  ObservingCursorApi api(shared);
  EXPECT_TRUE(place_cursor_marked({5, 5}, shared, api));
  EXPECT_EQ(api.mark_seen, 1001u);
  EXPECT_EQ(shared.suppress_mark.load(), 1021u);
  // A mark another thread raised further stays.
  shared.suppress_mark = 90000;
  // The ticks now give marks of 1021 and 1041, both below 90000, so the mark may only grow and is
  // never simply overwritten.
  EXPECT_TRUE(place_cursor_marked({5, 5}, shared, api));
  EXPECT_EQ(shared.suppress_mark.load(), 90000u);
}

}  // namespace
}  // namespace vorn::input
