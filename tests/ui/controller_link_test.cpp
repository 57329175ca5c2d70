/*
 * Exercises the link between the UI and the controller thread in both directions. The
 * ControllerLinkTest cases send requests through copies of the link and check what the controller
 * body received, including during and after shutdown. The StatusPosterTest cases go the other way:
 * statuses are posted as closures to the UI's event loop, and the use count of the shared draft
 * tables shows who still holds them. Each handle is shut down explicitly where the order of events
 * matters.
 */
#include "ui/controller_link.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>
#include <thread>

#include "controller/recording_controller_ui.h"
#include "controller/ui_requests.h"
#include "quick_access/quick_access_window.h"
#include "support/eventually.h"
#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"
#include "ui/host_window.h"
#include "ui/test_controller.h"

namespace vorn::ui {
namespace {

using controller::testing_support::RecordingControllerUi;
using mapping::ControllerMessage;
using mapping::ControllerRequest;

// Builds the smallest Start request, with no groups. The token may be null when a test cares just
// about whether the send succeeds.
ControllerMessage start_request(std::shared_ptr<mapping::StartupCancellation> token) {
  return {ControllerMessage::Request{ControllerRequest{ControllerRequest::Start{
      .groups = {}, .cancellation = std::move(token), .kind = 0, .attempt = 0}}}};
}

// A start that is still pending when the UI closes must see its cancellation before the
// controller reads the Shutdown behind it.
TEST(ControllerLinkTest, ShutdownCancelsPendingStartupsBeforeTheShutdownArrives) {
  TestController test_controller;
  auto handle =
      spawn_controller_thread(std::make_unique<RecordingControllerUi>(), test_controller.body());
  ASSERT_TRUE(handle.has_value()) << handle.error();
  const ControllerLink link = handle->copy_for_handlers();
  // Registered while the shutdown flag is still clear, so the token begins uncancelled.
  auto token = controller::register_startup_cancellation(*link.registry, *link.shutdown_flag);
  ASSERT_TRUE(link.sender.send(start_request(token)).has_value());
  // Waits until the Start has been received. Without this, shutdown could cancel the token first
  // and the first record below might already show true.
  ASSERT_EQ(test_controller.wait_for(1).size(), 1u);

  handle->shutdown();

  EXPECT_TRUE(test_controller.ended());
  EXPECT_TRUE(link.shutdown_flag->load());
  const auto received = test_controller.wait_for(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].request, "Start");
  EXPECT_EQ(received[0].tokens_cancelled, std::vector<bool>{false});
  EXPECT_EQ(received[1].request, "Shutdown");
  // The same token read false with the Start and true with the Shutdown, so the cancellation fell
  // between the two messages.
  EXPECT_EQ(received[1].tokens_cancelled, std::vector<bool>{true});
  // A start registered after the closing flag is cancelled at once.
  EXPECT_TRUE(controller::register_startup_cancellation(*link.registry, *link.shutdown_flag)
                  ->cancelled.load());
}

TEST(ControllerLinkTest, ShutdownJoinsAControllerThatHadAlreadyEnded) {
  // Declared before the handle, so it outlives the handle whose thread body writes to it by
  // reference.
  std::atomic<bool> ended = false;
  auto handle = spawn_controller_thread(std::make_unique<RecordingControllerUi>(),
                                        [&](ControllerContext) { ended = true; });
  ASSERT_TRUE(handle.has_value()) << handle.error();
  const ControllerLink link = handle->copy_for_handlers();
  // The thread's context, with the receiving end, is gone once the body has returned.
  ASSERT_TRUE(vorn::test::eventually([&] {
    // Sends made before the receiver goes can succeed and are simply not read, since the body
    // ignores its context. The first failed send ends the wait.
    return !link.sender.send(start_request(nullptr)).has_value();
  })) << "the controller's receiving end was still there 10 s after its body returned";
  ASSERT_TRUE(ended.load());

  // The Shutdown message can no longer be delivered, so this call must return without relying on a
  // receiver.
  handle->shutdown();
  EXPECT_FALSE(link.sender.send(start_request(nullptr)).has_value());
}

// The display refresh at start goes into the channel before anything else the UI sends.
TEST(ControllerLinkTest, TheDisplayRefreshReachesTheController) {
  TestController test_controller;
  auto handle =
      spawn_controller_thread(std::make_unique<RecordingControllerUi>(), test_controller.body());
  ASSERT_TRUE(handle.has_value()) << handle.error();
  ASSERT_TRUE(controller::request_display_refresh(handle->copy_for_handlers().sender));
  const auto received = test_controller.wait_for(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].request, "RefreshDisplays");
}

controller::ControllerStatus summary() { return {controller::summaries::mapping_active()}; }

TEST(StatusPosterTest, StatusesQueuedWhenTheWindowGoesNeitherKeepItNorReachIt) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  const UiShared shared = make_ui_shared({});
  // Baseline number of owners. Later counts are compared with it, so each extra holder of the
  // shared tables shows up as +1.
  const long drafts_holders = shared.group_drafts.use_count();
  std::optional<HostWindow> window;
  {
    // The block destroys the moved-from result, leaving `window` as the one HostWindow object that
    // the reset below has to end.
    auto created = HostWindow::create();
    ASSERT_TRUE(created.has_value()) << created.error();
    window.emplace(std::move(*created));
  }
  const auto handle = window->handle();
  TestController test_controller;
  auto controller =
      spawn_controller_thread(std::make_unique<StatusPoster>(UiContext{
                                  shared, handle, std::this_thread::get_id(), &(*loop)->timers()}),
                              test_controller.body());
  ASSERT_TRUE(controller.has_value()) << controller.error();
  // The loop has not run yet, so both statuses stay queued.
  ASSERT_TRUE(test_controller.post(summary()));
  ASSERT_TRUE(test_controller.post(summary()));
  // The poster and the two queued closures each hold the tables.
  EXPECT_EQ(shared.group_drafts.use_count(), drafts_holders + 3);

  // The window goes while the closures are still waiting. The handle does not keep it alive, so
  // upgrade() then gives null.
  window.reset();
  EXPECT_EQ(handle.upgrade(), nullptr);
  // Posted after both statuses so that run() returns. The count then drops from +3 to +1: both
  // closures are gone and the poster remains.
  tray_host::post_quit_to_ui();
  ASSERT_TRUE((*loop)->run().has_value());
  EXPECT_EQ(shared.group_drafts.use_count(), drafts_holders + 1);

  // Ending the controller releases the poster too, which brings the count back to the baseline.
  controller->shutdown();
  EXPECT_EQ(shared.group_drafts.use_count(), drafts_holders);
}

TEST(StatusPosterTest, APostWithoutALoopIsDropped) {
  const UiShared shared = make_ui_shared({});
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  StatusPoster poster(
      UiContext{shared, created->handle(), std::this_thread::get_id(), &(*loop)->timers()});
  // Resets the pointer inside the result, which destroys the loop but leaves `loop` itself valid.
  loop->reset();
  // Taken after the poster was built, so its own share is included. An unchanged count after the
  // post means that no closure was kept.
  const long holders = shared.group_drafts.use_count();
  poster.post(summary());
  EXPECT_EQ(shared.group_drafts.use_count(), holders);
}

}  // namespace
}  // namespace vorn::ui
