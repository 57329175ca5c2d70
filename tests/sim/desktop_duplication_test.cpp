// Desktop duplication of a simulated monitor: frames, their rectangles, and what ends it.
#include "sim/desktop_duplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>

#include "sim/desktop_session.h"
#include "sim/live_state.h"
#include "sim/windows.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;

// The same name finds the monitor in the machine, builds its knob names and selects it for
// duplication.
constexpr char kMonitor[] = "vorn-virtual-1";

// The default machine with a small 60 Hz monitor right of the others, on the desktop at
// (5440, 0), with no window on it.
Machine small_monitor_machine() {
  Machine machine = default_machine();
  Monitor m;
  m.name = kMonitor;
  m.gdi_device_name = "\\\\.\\DISPLAY3";
  m.modes = {{640, 360, 60, 1}, {320, 180, 60, 1}};
  m.current = m.modes[0];
  // The default monitors end at x 5440, so this one touches them without overlapping.
  m.x = 5440;
  machine.monitors.push_back(m);
  return machine;
}

// Changes the live machine under the current root. A failed assertion leaves just this helper, not
// the calling test.
void set_knob(const std::string& name, std::int64_t value) {
  ASSERT_TRUE(modify_machine([&](Machine& m) -> std::expected<void, SimError> {
    m.knobs[name] = value;
    return {};
  }));
}

// Takes desktop coordinates, not monitor ones. A failure is recorded with EXPECT, because ASSERT
// cannot be used in a function that returns a value, and 0 is returned instead of a handle.
Hwnd open_window(const Rect& rect) {
  auto window = open_simulated_window({.name = "",
                                       .image = "C:\\Program Files\\Simulated\\app.exe",
                                       .class_name = "SimulatedWindow",
                                       .title = "",
                                       .rect = rect});
  EXPECT_TRUE(window);
  return window.value_or(0);
}

class Duplication : public ::testing::Test {
 protected:
  // On failure the error code is printed in hexadecimal and null is returned.
  std::unique_ptr<DesktopDuplication> duplicate() {
    auto made = DesktopDuplication::create(kMonitor, clock);
    EXPECT_TRUE(made) << std::hex << (made ? 0 : made.error());
    return made ? std::move(*made) : nullptr;
  }
  // Acquires and releases the first frame, the whole desktop.
  std::unique_ptr<DesktopDuplication> duplicate_after_first_frame() {
    auto duplication = duplicate();
    DuplicatedFrame frame;
    // A time-out of 0 is enough, as a new duplication has its first frame ready. Taking and
    // releasing it here means that the next acquire reports just what changed afterwards.
    EXPECT_EQ(duplication->acquire_next_frame(0, frame), 0u);
    EXPECT_EQ(frame.dirty, (std::vector<Rect>{{0, 0, 640, 360}}));
    EXPECT_EQ(duplication->release_frame(), 0u);
    return duplication;
  }
  // The held frame's image is the monitor's desktop as drawn from scratch.
  void expect_image_is_current(const DesktopDuplication& duplication) {
    // Drawing with the same clock matters for animated content, since both images must show the
    // same moment.
    const auto now = current_desktop(kMonitor, clock);
    ASSERT_TRUE(now);
    EXPECT_TRUE(duplication.image().bgra == now->bgra);
  }

  // Every test starts with this machine. Tests that loop over cases put a fresh root on top for
  // each case.
  test::ScopedRoot root{small_monitor_machine()};
  test::ManualClock clock;
};

TEST_F(Duplication, AStillDesktopGivesItsFirstFrameAndThenWaitsOutTheTimeOut) {
  auto duplication = duplicate();
  DuplicatedFrame frame;
  ASSERT_EQ(duplication->acquire_next_frame(500, frame), 0u);
  EXPECT_NE(frame.last_present_time, 0);
  // One dirty rectangle of four 4-byte coordinates and no moves make 16 bytes.
  EXPECT_EQ(frame.metadata_bytes(), 16u);
  expect_image_is_current(*duplication);
  // A frame is still held, so a second acquire is refused at once instead of waiting. The second
  // release below is refused too, because nothing is held by then.
  EXPECT_EQ(duplication->acquire_next_frame(500, frame), dxgi::kErrorInvalidCall);
  ASSERT_EQ(duplication->release_frame(), 0u);
  EXPECT_EQ(duplication->release_frame(), dxgi::kErrorInvalidCall);

  const core::TimePoint start = clock.now();
  EXPECT_EQ(duplication->acquire_next_frame(500, frame), dxgi::kErrorWaitTimeout);
  // The wait passes on the manual clock. It may overrun the 500 ms by a little more than one 60 Hz
  // refresh, about 16.7 ms, but must never end early.
  EXPECT_GE(clock.now() - start, 500ms);
  EXPECT_LT(clock.now() - start, 520ms);
}

TEST_F(Duplication, WindowChangesGiveTheirRectangles) {
  // Monitor pixels (0, 0) are desktop (5440, 0).
  constexpr std::int32_t x = 5440;
  // The change gets both windows opened for the case. Moves and dirty rectangles are expected in
  // monitor pixels, while the changes themselves use desktop coordinates.
  struct Case {
    const char* name;
    std::function<void(Hwnd moved, Hwnd other)> change;
    std::vector<MovedArea> moves;
    std::vector<Rect> dirty;
  };
  // In the first case the window goes from x 10..110 to 30..130. The pixels can be copied from
  // (10,10), and just the strip 10..30 that it left needs drawing. In the second it lands on the
  // other window, which covers 300..400 by 180..240, so no copy is reported and both places are
  // dirty. In the third just 0..50 of the new place is on the monitor.
  const Case cases[] = {
      {"a move in the open is a move and what it uncovered",
       [](Hwnd moved, Hwnd) {
         ASSERT_TRUE(move_window(moved, {x + 30, 10, x + 130, 60}));
       },
       {{10, 10, {30, 10, 130, 60}}},
       {{10, 10, 30, 60}}},
      {"a move over another window is dirty where it was and is",
       [](Hwnd moved, Hwnd) {
         ASSERT_TRUE(move_window(moved, {x + 350, 200, x + 450, 250}));
       },
       {},
       {{10, 10, 110, 60}, {350, 200, 450, 250}}},
      {"a move partly off the monitor is dirty on it only",
       [](Hwnd moved, Hwnd) {
         ASSERT_TRUE(move_window(moved, {x - 50, 10, x + 50, 60}));
       },
       {},
       {{10, 10, 110, 60}, {0, 10, 50, 60}}},
      {"a window that opens is dirty",
       [](Hwnd, Hwnd) {
         open_window({x + 500, 300, x + 600, 340});
       },
       {},
       {{500, 300, 600, 340}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case keeps the windows of one case out of the next.
    test::ScopedRoot fresh(small_monitor_machine());
    const Hwnd moved = open_window({x + 10, 10, x + 110, 60});
    const Hwnd other = open_window({x + 300, 180, x + 400, 240});
    // The first frame is taken after both windows open, so that their opening does not show up in
    // the frame under test.
    auto duplication = duplicate_after_first_frame();
    c.change(moved, other);
    DuplicatedFrame frame;
    ASSERT_EQ(duplication->acquire_next_frame(100, frame), 0u);
    EXPECT_EQ(frame.moves, c.moves);
    EXPECT_EQ(frame.dirty, c.dirty);
    expect_image_is_current(*duplication);
  }
}

// A frame of the bare desktop shows the background, and the desktop drawn after it is drawn
// whole: what the image showed before the bare frame does not come back.
TEST_F(Duplication, TheImageFollowsTheDesktopThroughBareFrames) {
  constexpr std::int32_t x = 5440;
  const Hwnd window = open_window({x + 10, 10, x + 110, 60});
  auto duplication = duplicate();
  DuplicatedFrame frame;
  // Each step moves the window, takes the resulting frame and compares the whole image while the
  // frame is held. The frame variable keeps the last step's rectangles for the checks that follow.
  const auto next_frame = [&](const Rect& place) {
    ASSERT_TRUE(move_window(window, place));
    ASSERT_EQ(duplication->acquire_next_frame(100, frame), 0u);
    expect_image_is_current(*duplication);
    ASSERT_EQ(duplication->release_frame(), 0u);
  };
  ASSERT_EQ(duplication->acquire_next_frame(0, frame), 0u);
  expect_image_is_current(*duplication);
  ASSERT_EQ(duplication->release_frame(), 0u);
  next_frame({x - 300, 10, x - 200, 60});  // off the monitor: bare
  // Compares addresses, not pixels: a bare desktop hands out the shared background itself instead
  // of a copy.
  EXPECT_EQ(&duplication->image(), &desktop_background(640, 360));
  next_frame({x + 300, 200, x + 400, 250});
  next_frame({x + 320, 200, x + 420, 250});  // drawn by its rectangles again
  // A shift of 20 pixels in the open is reported as a move, which shows that this frame built on
  // the one before it.
  EXPECT_EQ(frame.moves.size(), 1u);
}

TEST_F(Duplication, AnAnimatedShareChangesAtEveryRefresh) {
  // Ten percent of 360 rows is 36, so the animated band is the full width and the top 36 rows.
  set_knob(desktop_knob(kMonitor, "animate_percent"), 10);
  auto duplication = duplicate_after_first_frame();
  DuplicatedFrame frame;
  for (int i = 0; i < 3; ++i) {
    const core::TimePoint before = clock.now();
    ASSERT_EQ(duplication->acquire_next_frame(100, frame), 0u);
    // A refresh at 60 Hz takes about 16.7 ms, so 17 ms allows one and not two.
    EXPECT_LE(clock.now() - before, 17ms);  // within one refresh
    EXPECT_EQ(frame.dirty, (std::vector<Rect>{{0, 0, 640, 36}}));
    EXPECT_EQ(frame.accumulated_frames, 1u);
    expect_image_is_current(*duplication);
    ASSERT_EQ(duplication->release_frame(), 0u);
  }
  // Refreshes nobody acquired add up in the next frame.
  clock.advance(50ms);
  // The 50 ms that passed hold three refreshes of 16.7 ms. They arrive as one frame that counts
  // all three.
  ASSERT_EQ(duplication->acquire_next_frame(100, frame), 0u);
  EXPECT_EQ(frame.accumulated_frames, 3u);
}

TEST_F(Duplication, PointerFramesComeBetweenDesktopFrames) {
  set_knob(desktop_knob(kMonitor, "pointer_frames"), 1);
  set_knob(desktop_knob(kMonitor, "animate_percent"), 100);
  auto duplication = duplicate_after_first_frame();
  DuplicatedFrame frame;
  ASSERT_EQ(duplication->acquire_next_frame(100, frame), 0u);
  // A present time of 0 marks a frame with no new desktop image. It has just a pointer update,
  // hence no rectangles and no metadata.
  EXPECT_EQ(frame.last_present_time, 0);
  EXPECT_NE(frame.last_mouse_update_time, 0);
  EXPECT_EQ(frame.metadata_bytes(), 0u);
  ASSERT_EQ(duplication->release_frame(), 0u);
  ASSERT_EQ(duplication->acquire_next_frame(100, frame), 0u);
  // The next frame is the desktop's again, so the two kinds take turns. The first frame, taken by
  // the helper, was a desktop one as well.
  EXPECT_NE(frame.last_present_time, 0);
}

// The animation and pointer knobs set while a duplication runs hold from its next acquire.
TEST_F(Duplication, AnimationAndPointerKnobsSetLaterHoldFromTheNextAcquire) {
  auto duplication = duplicate_after_first_frame();
  DuplicatedFrame frame;
  const auto next_frame = [&] {
    ASSERT_EQ(duplication->acquire_next_frame(50, frame), 0u);
    expect_image_is_current(*duplication);
    ASSERT_EQ(duplication->release_frame(), 0u);
  };
  // Nothing has changed yet, so this waits out its time. A timed-out acquire holds no frame and
  // must not be followed by a release.
  ASSERT_EQ(duplication->acquire_next_frame(50, frame), dxgi::kErrorWaitTimeout);
  set_knob(desktop_knob(kMonitor, "animate_percent"), 10);
  next_frame();
  EXPECT_EQ(frame.dirty, (std::vector<Rect>{{0, 0, 640, 36}}));
  set_knob(desktop_knob(kMonitor, "pointer_frames"), 1);
  next_frame();
  EXPECT_EQ(frame.last_present_time, 0);  // the pointer's frame after the band's
  set_knob(desktop_knob(kMonitor, "animate_percent"), 0);
  set_knob(desktop_knob(kMonitor, "pointer_frames"), 0);
  // Switching the animation off is itself a change: the band has to be drawn over once with the
  // plain desktop. After that the desktop is still, and the last acquire times out.
  next_frame();  // the band back in place
  EXPECT_EQ(frame.dirty, (std::vector<Rect>{{0, 0, 640, 36}}));
  EXPECT_EQ(duplication->acquire_next_frame(50, frame), dxgi::kErrorWaitTimeout);
}

TEST_F(Duplication, TheFormatAndReadabilityKnobsHoldFromDuplication) {
  // Both knobs are set before the duplication is made, and it is the duplication's own monitor
  // description that is checked.
  set_knob(desktop_knob(kMonitor, "format"), 24);
  set_knob(desktop_knob(kMonitor, "shader_readable"), 0);
  auto duplication = duplicate();
  EXPECT_EQ(duplication->monitor().format, 24u);
  EXPECT_FALSE(duplication->monitor().shader_readable);
}

TEST_F(Duplication, ChangesOfTheMonitorAndTheSessionLoseAccess) {
  // Edits the one monitor by name inside a single change of the machine.
  const auto change_monitor = [](const std::function<void(Monitor&)>& edit) {
    ASSERT_TRUE(modify_machine([&](Machine& m) -> std::expected<void, SimError> {
      edit(*find_monitor(m, kMonitor));
      return {};
    }));
  };
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // Two of the cases put things back before the next acquire. Access is lost all the same, so
  // comparing the state then with the state at the start would not be enough to notice them.
  const Case cases[] = {
      {"mode change", [&] { change_monitor([](Monitor& m) { m.current = m.modes[1]; }); }},
      {"move", [&] { change_monitor([](Monitor& m) { m.x += 10; }); }},
      {"rotation", [&] { change_monitor([](Monitor& m) { m.rotation = 1; }); }},
      {"removal", [&] { change_monitor([](Monitor& m) { m.plugged = false; }); }},
      {"desktop switch and back",
       [] {
         switch_desktop("Screen-saver");
         switch_desktop(kDefaultDesktop);
       }},
      {"lock", [] { lock_session(); }},
      {"suspend and resume",
       [] {
         suspend_machine();
         resume_machine();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedRoot fresh(small_monitor_machine());
    // The duplication has to exist and have given its first frame before the change, so that the
    // loss is what ends it.
    auto duplication = duplicate_after_first_frame();
    c.change();
    DuplicatedFrame frame;
    EXPECT_EQ(duplication->acquire_next_frame(100, frame), dxgi::kErrorAccessLost);
    // Asked again, it gives the same error: a lost duplication does not recover, even where the
    // old state is back.
    EXPECT_EQ(duplication->acquire_next_frame(100, frame), dxgi::kErrorAccessLost);
  }
}

TEST_F(Duplication, OnlyTheDefaultDesktopCanBeDuplicated) {
  // While the session is locked another desktop has the input, and creation is refused with an
  // error of its own, distinct from that for an unknown monitor name below.
  lock_session();
  const auto refused = DesktopDuplication::create(kMonitor, clock);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), dxgi::kEAccessDenied);
  unlock_session();
  EXPECT_TRUE(DesktopDuplication::create(kMonitor, clock));
  const auto gone = DesktopDuplication::create("gone", clock);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), dxgi::kErrorNotFound);
}

TEST_F(Duplication, PreparedFramesComeInTurnAtOnceUntilTakenAway) {
  // Prepared frames replace the drawn desktop with fixed images, so that frames are ready without
  // waiting for a change or a refresh.
  auto frames = std::make_shared<PreparedFrames>();
  for (const std::uint8_t shade : std::initializer_list<std::uint8_t>{10, 20, 30}) {
    Image image(640, 360);
    // Every byte of an image has the same shade, so the first and last bytes are enough to tell
    // which image was handed out.
    std::fill(image.bgra.begin(), image.bgra.end(), shade);
    frames->images.push_back(std::move(image));
  }
  frames->dirty = {{8, 8, 64, 32}};
  // Set before the duplication is made, so that its very first frame is already a prepared one.
  prepare_frames(kMonitor, frames);
  auto duplication = duplicate();
  const core::TimePoint start = clock.now();
  // Round the three images and back to the first, each with the prepared rectangles.
  for (const std::uint8_t expected : std::initializer_list<std::uint8_t>{10, 20, 30, 10}) {
    DuplicatedFrame frame;
    // Four acquires over three images show the turn wrapping to the first. Even the first frame
    // reports the prepared rectangles and not the whole monitor.
    ASSERT_EQ(duplication->acquire_next_frame(500, frame), 0u);
    EXPECT_EQ(frame.dirty, frames->dirty);
    EXPECT_EQ(duplication->image().bgra.front(), expected);
    EXPECT_EQ(duplication->image().bgra.back(), expected);
    ASSERT_EQ(duplication->release_frame(), 0u);
  }
  EXPECT_EQ(clock.now(), start);  // no refresh was waited for

  // Without rectangles a frame is the whole image; taken away, the desktop is drawn again.
  prepare_frames(kMonitor, std::make_shared<PreparedFrames>(PreparedFrames{frames->images, {}}));
  // A new duplication is made after each change of the prepared frames, and its first frame shows
  // the setting now in force.
  auto fresh = duplicate();
  DuplicatedFrame frame;
  ASSERT_EQ(fresh->acquire_next_frame(0, frame), 0u);
  EXPECT_EQ(frame.dirty, (std::vector<Rect>{{0, 0, 640, 360}}));
  ASSERT_EQ(fresh->release_frame(), 0u);
  // Null takes the prepared frames away. The next image must match the desktop as drawn, not the
  // last shade.
  prepare_frames(kMonitor, nullptr);
  auto drawn = duplicate();
  ASSERT_EQ(drawn->acquire_next_frame(0, frame), 0u);
  expect_image_is_current(*drawn);
}

}  // namespace
}  // namespace vorn::sim
