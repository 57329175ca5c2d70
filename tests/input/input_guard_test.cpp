// The guard's hook and capture over fake calls, on the test thread as its owner: what each
// origin of an event makes the hook do while this guard captures and while nobody does.

#include "input/input_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

#include "fake_cursor_api.h"
#include "fake_input_api.h"
#include "input/guard_rules.h"

namespace vorn::input {
namespace {

// Calls the guard's mouse hook and window message handler directly and checks the results against
// fakes that record posts, sends, registrations and the clip. The fixture starts a guard on its
// own shared state, and a simulated click then makes it the capture owner. From there the tests
// vary the origin of an event or make one fake call fail, and look at what was sent, what was
// posted and who owns the capture.
constexpr WindowHandle kWindow = 0x100;
constexpr Rect kTarget{0, 0, 1920, 1080};
constexpr Rect kSource{1920, 0, 3840, 1080};
// Has to equal the token the guard builds over the fakes, as sent events are compared with it
// whole. Another guard's token is this one with the lowest bit flipped, ending in 04030200.
constexpr std::uint64_t kOwnToken = 0x564F524E'04030201;

class GuardOverFakes : public testing::Test {
 protected:
  void start() {
    auto started =
        InputGuard::start(kWindow, kTarget, kSource, 0,
                          {shared_.get(), &cursor_, &input_, [] { return std::vector<Rect>{}; }});
    // A failed ASSERT leaves only this helper, not the calling test, which would go on with an
    // empty guard_.
    ASSERT_TRUE(started.has_value()) << started.error();
    guard_.emplace(std::move(*started));
  }
  // A click on the mirror at target-local (x, y).
  void capture(std::int16_t x, std::int16_t y) {
    // The position is packed as y in the high and x in the low 16 bits. The unsigned cast keeps a
    // negative x from spreading its sign into y: -1 becomes 0xFFFF.
    ASSERT_TRUE(handle_window_message(0x201, 1, (std::int64_t{y} << 16) | std::uint16_t(x)));
    ASSERT_EQ(shared_->capture_owner.load(), kWindow);
  }

  std::unique_ptr<InputGuardShared> shared_ = std::make_unique<InputGuardShared>();
  testing_fakes::FakeCursorApi cursor_;
  testing_fakes::FakeInputApi input_;
  // Declared last and so destroyed first, while the shared state and the fakes it was given
  // pointers to are still alive.
  std::optional<InputGuard> guard_;
};

enum class Sender { kPhysical, kOwn, kOtherGuard, kForeign };

struct HookCase {
  const char* name;
  Sender sender;
  std::uint32_t message;
  bool capturing;
  HookAction action;
  bool releases;  // posts itself the release request for foreign input
};
void PrintTo(const HookCase& c, std::ostream* out) { *out << c.name; }

class HookByOrigin : public GuardOverFakes, public testing::WithParamInterface<HookCase> {};

TEST_P(HookByOrigin, PassesOrDrops) {
  const HookCase& c = GetParam();
  start();
  if (c.capturing) capture(10, 10);
  // Only what the hook itself posts should count, not anything left from starting or capturing.
  input_.posts.clear();
  MouseHookEvent event;
  event.point = {3000, 500};  // on no target
  // A physical event keeps the default fields. The injected ones differ only in their extra value:
  // the guard's token, a near copy of it, or 0.
  switch (c.sender) {
    case Sender::kPhysical: break;
    case Sender::kOwn: event = {{3000, 500}, 0, kLlmhfInjected, 0, kOwnToken}; break;
    case Sender::kOtherGuard: event = {{3000, 500}, 0, kLlmhfInjected, 0, kOwnToken ^ 1}; break;
    case Sender::kForeign: event = {{3000, 500}, 0, kLlmhfInjected, 0, 0}; break;
  }
  EXPECT_EQ(mouse_hook(0, c.message, event), c.action);
  if (c.releases)
    EXPECT_EQ(
        input_.posts,
        (std::vector<testing_fakes::FakeInputApi::Post>{{kWindow, kCaptureReleaseMessage, 2}}));
  else
    EXPECT_TRUE(input_.posts.empty());
  // A negative code always goes on.
  EXPECT_EQ(mouse_hook(-1, c.message, event), HookAction::kPass);
}

constexpr auto kPass = HookAction::kPass;
constexpr auto kDrop = HookAction::kDrop;
// Capturing reverses two answers: the guard's own move is dropped when idle and passes during a
// capture, a physical move the other way round. A foreign click passes in both states, but during
// a capture it also asks for release.
INSTANTIATE_TEST_SUITE_P(
    Cases, HookByOrigin,
    testing::Values(
        HookCase{"own_move_idle", Sender::kOwn, 0x200, false, kDrop, false},
        HookCase{"own_move_capturing", Sender::kOwn, 0x200, true, kPass, false},
        HookCase{"own_click_idle", Sender::kOwn, 0x201, false, kPass, false},
        HookCase{"other_guard_move_idle", Sender::kOtherGuard, 0x200, false, kPass, false},
        HookCase{"other_guard_move_capturing", Sender::kOtherGuard, 0x200, true, kPass, false},
        HookCase{"foreign_click_idle", Sender::kForeign, 0x201, false, kPass, false},
        HookCase{"foreign_click_capturing", Sender::kForeign, 0x201, true, kPass, true},
        HookCase{"physical_move_idle", Sender::kPhysical, 0x200, false, kPass, false},
        HookCase{"physical_move_capturing", Sender::kPhysical, 0x200, true, kDrop, false},
        HookCase{"physical_wheel_capturing", Sender::kPhysical, 0x20A, true, kDrop, false}));

TEST_F(GuardOverFakes, StartFailsWithoutHooksOnABadRectangleOrNoRandom) {
  auto empty =
      InputGuard::start(kWindow, {5, 0, 5, 10}, kSource, 0,
                        {shared_.get(), &cursor_, &input_, [] { return std::vector<Rect>{}; }});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "invalid rectangle extent 5..5");
  // The rectangle has equal left and right edges, and the start must fail without leaving a hook
  // behind.
  EXPECT_TRUE(input_.hooks.empty());

  // The status does not fit a positive int32, so it is stored as a negative number and expected
  // back in the message as unsigned hex.
  input_.fail_random = static_cast<std::int32_t>(0xC0000001);
  auto no_token =
      InputGuard::start(kWindow, kTarget, kSource, 0,
                        {shared_.get(), &cursor_, &input_, [] { return std::vector<Rect>{}; }});
  ASSERT_FALSE(no_token.has_value());
  EXPECT_EQ(no_token.error(), "BCryptGenRandom failed: 0xc0000001");
  EXPECT_TRUE(input_.hooks.empty());
}

TEST_F(GuardOverFakes, ACaptureFollowsTheClickAndARejectedReplayAsksForRelease) {
  start();
  capture(960, 540);
  // The source has the target's size: the click lands at the same offset on it.
  const Point at = encode_absolute({1920 + 960, 540}, 0, 0, 7360, 1800);
  // The move comes before the press, so the button goes down at the projected point, (2880, 540).
  ASSERT_EQ(input_.sent.size(), 2u);
  EXPECT_EQ(input_.sent[0], (MouseInput{at.x, at.y, 0, 0xC001, kOwnToken}));
  EXPECT_EQ(input_.sent[1], (MouseInput{at.x, at.y, 0, 0xC002, kOwnToken}));
  EXPECT_EQ(input_.registrations.back(), (std::pair{kWindow, kRideVInputSink}));
  EXPECT_EQ(cursor_.clip, kSource);
  EXPECT_EQ(shared_->capture_generation.load(), 1u);

  input_.fail_send = 5;
  // The physical press is dropped even though its replay failed. The hook only posts a request to
  // end the capture, with 1 as the reason where foreign input gives 2.
  EXPECT_EQ(mouse_hook(0, 0x204, MouseHookEvent{}), HookAction::kDrop);
  EXPECT_EQ(input_.posts,
            (std::vector<testing_fakes::FakeInputApi::Post>{{kWindow, kCaptureReleaseMessage, 1}}));
}

TEST_F(GuardOverFakes, AFailedBoundaryRollsTheCaptureBack) {
  start();
  cursor_.fail_clip = 5;
  testing::internal::CaptureStderr();
  // The click counts as handled even when the capture fails.
  ASSERT_TRUE(handle_window_message(0x201, 1, 0));
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warning.rfind("warning: input capture failed: ClipCursor failed: ", 0), 0u) << warning;
  EXPECT_EQ(warning.find("; "), std::string::npos) << warning;  // the re-apply had nothing to clip
  EXPECT_EQ(shared_->capture_owner.load(), 0u);
  // The generation counts completed captures, so a rolled-back one leaves it at 0.
  EXPECT_EQ(shared_->capture_generation.load(), 0u);
  // Registered for the window, then removed again as there was no owner before.
  EXPECT_EQ(input_.registrations.back(), (std::pair{WindowHandle{0}, kRideVRemove}));
  // Nothing may be injected before the clip is in place.
  EXPECT_TRUE(input_.sent.empty());
}

TEST_F(GuardOverFakes, AFailedRawReadWarnsAndReleases) {
  start();
  capture(10, 10);
  // GetRawInputData reports failure as the largest 32-bit value, which the warning prints in
  // decimal.
  input_.raw.returned = 0xFFFFFFFF;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(handle_window_message(0xFF, 0, 1234));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: raw mouse input failed: GetRawInputData returned 4294967295 bytes\n");
  // Here the release has already happened when the handler returns, unlike in the hook, which
  // posts a request for it.
  EXPECT_EQ(shared_->capture_owner.load(), 0u);
  EXPECT_EQ(input_.sent.back().flags, 0xC004u);  // the held left button goes up
}

}  // namespace
}  // namespace vorn::input
