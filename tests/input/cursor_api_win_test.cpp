// The cursor calls against the system (Wine under Xvfb in the test runs).

#include <gtest/gtest.h>

#include "input/cursor_api.h"
#include "input/cursor_boundary.h"

namespace vorn::input {
namespace {

// The system reports an origin and a size, so the right and bottom edges are sums; the origin need
// not be (0,0).
Rect virtual_screen(CursorApi& api) {
  const int left = api.get_system_metrics(kSmXVirtualScreen);
  const int top = api.get_system_metrics(kSmYVirtualScreen);
  return {left, top, left + api.get_system_metrics(kSmCxVirtualScreen),
          top + api.get_system_metrics(kSmCyVirtualScreen)};
}

class SystemCursor : public testing::Test {
 protected:
  // The clip belongs to the whole session, not to the test, and this also runs after a failed
  // ASSERT, so no test leaves the cursor confined.
  void TearDown() override { (void)api_.clip_cursor(std::nullopt); }
  CursorApi& api_ = system_cursor_api();
};

TEST_F(SystemCursor, AFreeCursorIsUnrestricted) {
  ASSERT_TRUE(api_.clip_cursor(std::nullopt).has_value());
  const Rect screen = virtual_screen(api_);
  // Rules out an empty screen rectangle, with which the comparison below would prove little.
  ASSERT_GT(screen.right - screen.left, 1);
  auto reading = read_cursor_clip(api_);
  ASSERT_TRUE(reading.has_value()) << reading.error();
  EXPECT_EQ(reading->clip, screen);
  EXPECT_TRUE(reading->unrestricted);
}

TEST_F(SystemCursor, AClipRoundTripsAndHoldsTheCursor) {
  const Rect screen = virtual_screen(api_);
  // A 100 by 70 area set in from the screen's corner, so it differs from the full screen and
  // leaves that corner outside.
  const Rect clip{screen.left + 10, screen.top + 20, screen.left + 110, screen.top + 90};
  ASSERT_TRUE(api_.clip_cursor(clip).has_value());
  auto reading = read_cursor_clip(api_);
  ASSERT_TRUE(reading.has_value()) << reading.error();
  EXPECT_EQ(reading->clip, clip);
  EXPECT_FALSE(reading->unrestricted);

  ASSERT_TRUE(api_.set_cursor_pos({clip.left + 5, clip.top + 7}).has_value());
  EXPECT_EQ(api_.get_cursor_pos(), (Point{clip.left + 5, clip.top + 7}));
  // The corner is 10 left of and 20 above the clip, so the move succeeds but the cursor stops at
  // the clip's top left.
  ASSERT_TRUE(api_.set_cursor_pos({screen.left, screen.top}).has_value());
  EXPECT_EQ(api_.get_cursor_pos(), (Point{clip.left, clip.top}));

  ASSERT_TRUE(api_.clip_cursor(std::nullopt).has_value());
  EXPECT_EQ(api_.get_clip_cursor(), screen);
  // An offset of 300 lies beyond the old right edge at 110, so arriving there shows the clip is
  // gone.
  ASSERT_TRUE(api_.set_cursor_pos({screen.left + 300, screen.top + 200}).has_value());
  EXPECT_EQ(api_.get_cursor_pos(), (Point{screen.left + 300, screen.top + 200}));
}

TEST_F(SystemCursor, TheTickCountAdvances) {
  const std::uint64_t first = api_.get_tick_count64();
  EXPECT_GT(first, 0u);
  // Equal values pass, since the counter is coarse and two quick reads can match.
  EXPECT_GE(api_.get_tick_count64(), first);
}

}  // namespace
}  // namespace vorn::input
