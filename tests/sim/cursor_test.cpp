/*
 * Checks the simulated cursor: where it lands, how a clip rectangle confines it, and that both
 * live in state shared under a root. A clip is first cut to the virtual screen, and positions are
 * then pulled to the nearest pixel inside what is left. Each test makes its own ScopedRoot before
 * touching the cursor, so that it starts from the default machine and leaves nothing for the next.
 */
#include "sim/cursor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim/live_state.h"
#include "simctl.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

// The default machine's virtual screen: the desk display and the laptop right of it.
constexpr Rect kScreen{0, 0, 5440, 1800};

using testing_simctl::simctl;

// One placement: the clip requested, where none leaves the cursor free, the position asked for,
// and the position and clip that must be read back.
struct PlaceCase {
  const char* name;
  std::optional<Rect> clip;
  CursorPoint asked;
  CursorPoint landed;
  Rect clip_in_force;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class CursorPlacement : public testing::TestWithParam<PlaceCase> {};

TEST_P(CursorPlacement, LandsInsideTheClipAndTheScreen) {
  const PlaceCase& c = GetParam();
  test::ScopedRoot root;
  ASSERT_TRUE(clip_cursor(c.clip).has_value());
  ASSERT_TRUE(set_cursor_pos(c.asked.x, c.asked.y).has_value());
  EXPECT_EQ(get_cursor_pos(), c.landed);
  EXPECT_EQ(get_clip_cursor(), c.clip_in_force);
}

// Right and bottom edges are outside a rectangle, so x 9000 lands on 5439 and a clip ending at 200
// stops the cursor at 199. A clip reaching past the screen keeps the shared part: 5000 to 6000
// becomes 5000 to 5440. A clip wholly off the screen shrinks to the single nearest pixel,
// (5439,100), rather than to an empty rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorPlacement,
    testing::Values(PlaceCase{"free_inside", std::nullopt, {4000, 1700}, {4000, 1700}, kScreen},
                    PlaceCase{
                        "free_past_the_screen", std::nullopt, {9000, -40}, {5439, 0}, kScreen},
                    PlaceCase{"clipped_inside",
                              Rect{100, 100, 200, 200},
                              {150, 199},
                              {150, 199},
                              {100, 100, 200, 200}},
                    PlaceCase{"clipped_outside",
                              Rect{100, 100, 200, 200},
                              {200, 50},
                              {199, 100},
                              {100, 100, 200, 200}},
                    PlaceCase{"clip_cut_to_the_screen",
                              Rect{5000, -100, 6000, 300},
                              {5800, 0},
                              {5439, 0},
                              {5000, 0, 5440, 300}},
                    PlaceCase{"clip_off_the_screen",
                              Rect{6000, 100, 6100, 200},
                              {0, 0},
                              {5439, 100},
                              {5439, 100, 5440, 101}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Cursor, AClipBringsTheCursorInsideAndNoneFreesIt) {
  test::ScopedRoot root;
  ASSERT_TRUE(set_cursor_pos(10, 10).has_value());
  ASSERT_TRUE(clip_cursor(Rect{2560, 0, 5440, 1800}).has_value());
  // Setting the clip moves the cursor at once, with no new position asked for. Only x was outside,
  // so 10 becomes 2560 and y stays 10.
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{2560, 10}));
  ASSERT_TRUE(clip_cursor(std::nullopt).has_value());
  EXPECT_EQ(get_clip_cursor(), kScreen);
  ASSERT_TRUE(set_cursor_pos(10, 10).has_value());
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{10, 10}));
}

TEST(Cursor, IsSharedByTheProcessesOfARoot) {
  test::ScopedRoot root;
  // The tool prints nothing when it accepts a command, so an empty string is success.
  ASSERT_EQ(simctl("cursor 300 400"), "");
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{300, 400}));
  ASSERT_EQ(simctl("clip 0 0 100 100"), "");
  EXPECT_EQ(get_clip_cursor(), (Rect{0, 0, 100, 100}));
  // The tool's clip also pulled the cursor in from (300,400) to the last pixel inside, (99,99).
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{99, 99}));
  ASSERT_TRUE(clip_cursor(std::nullopt).has_value());
  ASSERT_TRUE(set_cursor_pos(5, 6).has_value());
  EXPECT_EQ(simctl("cursor"), "position=(5,6) clip=(0,0)-(5440,1800)\n");
  EXPECT_EQ(simctl("clip 10 10 5 5"),
            "vorn_simctl: a rectangle's right and bottom are not before its left and top\n");
  // The refused rectangle has left the free clip in force.
  EXPECT_EQ(get_clip_cursor(), kScreen);
}

TEST(Cursor, AWriterKilledMidChangeDoesNotHangTheOthers) {
  test::ScopedRoot root;
  ASSERT_TRUE(set_cursor_pos(7, 8).has_value());
  // The map starts with its sequence word; odd means a change is under way.
  const int fd = ::open((root.path() / "cursor.state").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // An odd sequence word with nobody left to finish the change imitates a writer that died
  // halfway.
  const std::uint32_t odd = 3;
  ASSERT_EQ(::pwrite(fd, &odd, sizeof odd, 0), static_cast<ssize_t>(sizeof odd));
  ::close(fd);
  // A reader must not wait forever for an even number, and the next writer must be able to take
  // over. Both are checked, since each meets the stale word in its own way.
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{7, 8}));
  ASSERT_TRUE(set_cursor_pos(9, 10).has_value());
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{9, 10}));
}

TEST(Cursor, AFreeClipFollowsTheVirtualScreen) {
  test::ScopedRoot root;
  ASSERT_TRUE(modify_machine([](Machine& m) -> std::expected<void, SimError> {
                // Unplugging the laptop leaves the desk display alone, 2560 by 1440. No clip was
                // set, so the free clip shrinks with the screen and (4000,1700) lands on
                // (2559,1439).
                m.monitors[1].plugged = false;
                return {};
              }).has_value());
  EXPECT_EQ(get_clip_cursor(), (Rect{0, 0, 2560, 1440}));
  ASSERT_TRUE(set_cursor_pos(4000, 1700).has_value());
  EXPECT_EQ(get_cursor_pos(), (CursorPoint{2559, 1439}));
}

}  // namespace
}  // namespace vorn::sim
