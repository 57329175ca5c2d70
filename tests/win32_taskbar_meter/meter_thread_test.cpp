// The meter thread's rules on a fake of its shell calls: placing and drawing in the taskbar,
// redrawing only what changed, following a new taskbar, the clicks and the stop.
#include "win32_taskbar_meter/meter_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::win32_taskbar_meter {
namespace {

// The handles are arbitrary but distinct and not 0, since 0 stands for no window.
constexpr NativeHandle kHost = 0x100;
constexpr NativeHandle kControl = 0x110;
constexpr NativeHandle kTaskbar = 0x500;
constexpr NativeHandle kNotify = 0x501;

// A 1920 x 48 taskbar along the bottom of a 1080-pixel display, its notification area from 1700.
class FakeMeterShell final : public MeterShell {
 public:
  NativeHandle taskbar = kTaskbar;
  MeterRect client{0, 0, 1920, 48};
  // Empty means that the setting cannot be read; the meter then uses its dark-theme colours.
  std::optional<std::uint32_t> theme;
  bool update_fails = false;
  bool post_fails = false;

  // The calls that change something on screen or end the loop, in order, so that a test can
  // compare whole sequences and see that nothing else happened.
  std::vector<std::string> calls;
  std::vector<std::uint32_t> drawn_colours;  // the face colour of each picture
  std::vector<std::pair<NativeHandle, std::uint32_t>> posts;
  // The handle of the newest meter window. It is raised before each creation, so the first meter
  // is 0x601 and no handle is used twice.
  NativeHandle next_meter = 0x600;
  // Doubles as the sign that the meter window is alive: 0 after destroy_window, and is_window and
  // get_parent both answer from it.
  NativeHandle meter_parent = 0;
  // Empty while the meter is hidden, which a new window is until show_window_at places it.
  std::optional<ScreenPoint> shown_at;

  std::expected<NativeHandle, platform::SystemError> create_control_window() override {
    return kControl;
  }
  std::expected<NativeHandle, platform::SystemError> create_meter_window(
      NativeHandle parent, const MeterRect& rect) override {
    calls.push_back("create " + std::to_string(rect.left) + "," + std::to_string(rect.top));
    meter_parent = parent;
    shown_at.reset();
    return ++next_meter;
  }
  // Nothing is stored, because the tests hand their MeterState straight to control_message and
  // meter_message.
  void set_user_data(NativeHandle, MeterState*) override {}
  std::expected<void, platform::SystemError> set_timer(NativeHandle, std::uintptr_t,
                                                       std::uint32_t) override {
    return {};
  }
  void kill_timer(NativeHandle, std::uintptr_t) override {}
  std::expected<bool, platform::SystemError> pump_message() override { return false; }
  void post_quit_message() override { calls.push_back("quit"); }
  std::expected<void, platform::SystemError> post_message(NativeHandle window,
                                                          std::uint32_t message) override {
    if (post_fails) return std::unexpected(platform::SystemError::win32(1400));
    posts.emplace_back(window, message);
    return {};
  }
  void destroy_window(NativeHandle window) override {
    calls.push_back("destroy " + std::to_string(window));
    if (window == next_meter) meter_parent = 0;
  }
  std::optional<std::uint32_t> system_uses_light_theme() override { return theme; }
  NativeHandle find_taskbar() override { return taskbar; }
  NativeHandle find_notify_area(NativeHandle) override { return kNotify; }
  std::optional<MeterRect> client_rect(NativeHandle) override { return client; }
  // The taskbar's client origin is at (0, 1032) on the screen, so a meter shown at (1638, 0) has
  // the rectangle 1638, 1032, 1696, 1080. A hidden or outdated meter has no rectangle, and
  // is_window_visible relies on that.
  std::optional<ScreenRect> window_rect(NativeHandle window) override {
    if (window == kNotify) return ScreenRect{1700, 1032, 1920, 1080};
    if (window == next_meter && shown_at)
      return ScreenRect{shown_at->x, 1032 + shown_at->y, shown_at->x + 58, 1080};
    return std::nullopt;
  }
  // The inverse of the shift in window_rect: the notification area's corner (1700, 1032) becomes
  // (1700, 0) in the taskbar.
  std::optional<ScreenPoint> screen_to_client(NativeHandle, ScreenPoint point) override {
    return ScreenPoint{point.x, point.y - 1032};
  }
  std::uint32_t dpi_for_window(NativeHandle) override { return 96; }
  std::uintptr_t enter_dpi_context(NativeHandle) override { return 0; }
  void leave_dpi_context(std::uintptr_t) override {}
  bool is_window(NativeHandle window) override { return window == next_meter && meter_parent; }
  NativeHandle get_parent(NativeHandle) override { return meter_parent; }
  bool is_window_visible(NativeHandle window) override { return window_rect(window).has_value(); }
  std::expected<void, platform::SystemError> update_layered_window(
      NativeHandle, int width, int height, std::span<const std::uint32_t> argb) override {
    // Recorded before the failure check, so a refused draw appears in calls but adds no entry to
    // drawn_colours.
    calls.push_back("draw " + std::to_string(width) + "x" + std::to_string(height));
    if (update_fails) return std::unexpected(platform::SystemError::win32(8));
    // A face has a single colour, so whichever pixel differs from the background gives it.
    std::uint32_t colour = 0;
    for (const std::uint32_t p : argb)
      if (p != kMeterBackground) colour = p;
    drawn_colours.push_back(colour);
    return {};
  }
  std::expected<void, platform::SystemError> show_window_at(NativeHandle, std::int32_t x,
                                                            std::int32_t y) override {
    calls.push_back("show " + std::to_string(x) + "," + std::to_string(y));
    shown_at = ScreenPoint{x, y};
    return {};
  }
};

// Sets up the state the rules work on without a thread or a message loop: each test calls the
// message handlers itself, so what they do is finished when they return.
class MeterRules : public ::testing::Test {
 protected:
  MeterRules() {
    link_->host_window = kHost;
    link_->control_window = kControl;
    state_.link = link_;
    state_.control = kControl;
  }

  // An ASSERT needs a function that returns void, and a failure here leaves just this helper, not
  // the test that called it.
  void relayout() { ASSERT_TRUE(control_message(&state_, shell_, tray_host::kMeterRelayout, 0)); }
  // Copies the rectangle under the link's lock, as a reader on another thread would have to.
  std::optional<ScreenRect> published() {
    const std::lock_guard lock(link_->mutex);
    return link_->meter_rect;
  }

  std::shared_ptr<tray_host::MeterLink> link_ = std::make_shared<tray_host::MeterLink>();
  MeterState state_;
  FakeMeterShell shell_;
};

TEST_F(MeterRules, TheFirstLayoutPlacesDrawsAndPublishesAndAnUnchangedOneDoesNothing) {
  // The expected order is create, draw, show: the window has its picture before it becomes
  // visible.
  relayout();
  // 58 design units wide at scale 1, a gap of 4 left of the notification area at 1700.
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"create 1638,0", "draw 58x48", "show 1638,0"}));
  EXPECT_EQ(published(), (ScreenRect{1638, 1032, 1696, 1080}));
  shell_.calls.clear();
  // The same layout by way of the timer, then a redraw with an unchanged word. Neither may touch
  // the window or withdraw the published rectangle.
  ASSERT_TRUE(control_message(&state_, shell_, kWmTimer, kLayoutTimer));
  ASSERT_TRUE(control_message(&state_, shell_, tray_host::kMeterRedraw, 0));
  EXPECT_TRUE(shell_.calls.empty());
  EXPECT_EQ(published(), (ScreenRect{1638, 1032, 1696, 1080}));
}

TEST_F(MeterRules, AThemeOrWordChangeRedrawsInPlace) {
  relayout();
  shell_.calls.clear();
  // The first layout ran with no theme value, so this changes the colour but not the rectangle.
  shell_.theme = 1;
  relayout();
  {
    // The lock ends with this block, before the redraw message is handled, so a handler that takes
    // the same mutex on this thread does not block on it.
    const std::lock_guard lock(link_->mutex);
    link_->meter_word = (1ull << 32) | (1ull << 40) | 60;
  }
  ASSERT_TRUE(control_message(&state_, shell_, tray_host::kMeterRedraw, 0));
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"draw 58x48", "draw 58x48"}));
  // Three pictures in all: one from the first layout, one for the theme and one for the word. The
  // first two are dashes, as the word was still 0.
  ASSERT_EQ(shell_.drawn_colours.size(), 3u);
  EXPECT_EQ(shell_.drawn_colours[0], meter_face(0, false).colour);
  EXPECT_EQ(shell_.drawn_colours[1], meter_face(0, true).colour);
  EXPECT_NE(shell_.drawn_colours[1], shell_.drawn_colours[0]);
}

TEST_F(MeterRules, ANewTaskbarGetsANewMeter) {
  relayout();
  // Kept now because creating the second meter raises next_meter. The fake writes handles in
  // decimal, so 0x601 appears as "destroy 1537".
  const NativeHandle first = shell_.next_meter;
  shell_.calls.clear();
  // The old meter is still alive, but its parent is no longer the taskbar that find_taskbar
  // returns. The old window has to go before the new one is made.
  shell_.taskbar = 0x700;
  relayout();
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"destroy " + std::to_string(first),
                                                    "create 1638,0", "draw 58x48", "show 1638,0"}));
  EXPECT_EQ(shell_.meter_parent, 0x700u);
  EXPECT_NE(shell_.next_meter, first);
}

struct NoMeterCase {
  const char* name;
  NativeHandle taskbar;
  MeterRect client;
};
void PrintTo(const NoMeterCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with a parameter, so that the cases use the same link, state and fake shell as
// the plain tests.
class NoMeter : public MeterRules, public ::testing::WithParamInterface<NoMeterCase> {};

TEST_P(NoMeter, PublishesNoRectangle) {
  relayout();
  // Makes sure that there is a rectangle to withdraw; without this, the final check would also
  // pass if no layout had ever published one.
  ASSERT_TRUE(published());
  shell_.taskbar = GetParam().taskbar;
  shell_.client = GetParam().client;
  relayout();
  EXPECT_EQ(published(), std::nullopt);
}

// In the side case the fake's notification area still starts at 1700, far beyond a client area 48
// wide, so the layout finds no place for the meter.
INSTANTIATE_TEST_SUITE_P(Taskbar, NoMeter,
                         ::testing::Values(NoMeterCase{"gone", 0, {0, 0, 1920, 48}},
                                           // Docked at a side: the notification area is below.
                                           NoMeterCase{"side", kTaskbar, {0, 0, 48, 1080}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(MeterRules, AFailedDrawPublishesNothingAndTriesAgainAtTheNextLayout) {
  shell_.update_fails = true;
  relayout();
  // The draw comes before the show, so after a failed draw the window exists but stays hidden, and
  // no rectangle is given out for it.
  EXPECT_EQ(published(), std::nullopt);
  shell_.update_fails = false;
  shell_.calls.clear();
  relayout();
  // There is no second "create": the window from the failed attempt is kept and just drawn and
  // shown.
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"draw 58x48", "show 1638,0"}));
  EXPECT_TRUE(published());
}

TEST_F(MeterRules, ClicksGoToTheHostUntilItIsGoneAndStopQuitsTheLoop) {
  ASSERT_TRUE(meter_message(&state_, shell_, kWmLButtonUp));
  ASSERT_TRUE(meter_message(&state_, shell_, kWmRButtonUp));
  {
    const std::lock_guard lock(link_->mutex);
    // A host window of 0 means that the host is gone. The next click still counts as handled but
    // must post nothing, so posts keeps its two entries.
    link_->host_window = 0;
  }
  ASSERT_TRUE(meter_message(&state_, shell_, kWmLButtonUp));
  EXPECT_EQ(shell_.posts,
            (std::vector<std::pair<NativeHandle, std::uint32_t>>{
                {kHost, tray_host::kTrayMeterToggle}, {kHost, tray_host::kTrayMeterMenu}}));
  ASSERT_TRUE(control_message(&state_, shell_, tray_host::kMeterStop, 0));
  EXPECT_EQ(shell_.calls, std::vector<std::string>{"quit"});
  // Without a state the handler reports the message as not handled.
  EXPECT_FALSE(control_message(nullptr, shell_, tray_host::kMeterStop, 0));
}

}  // namespace
}  // namespace vorn::win32_taskbar_meter
