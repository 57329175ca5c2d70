/*
 * Checks how starts are registered for cancellation and how a display refresh is requested. The
 * registry doesn't keep a record alive: its entry outlives the dropped record until the next
 * registration or cancel removes it. The tests therefore steer it by holding or discarding the
 * returned pointers.
 */
#include "controller/ui_requests.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn::controller {
namespace {

// Counts entries, not live records, so one whose record is gone is included until it is pruned.
std::size_t entries(StartupCancellationRegistry& registry) {
  std::size_t count = 0;
  registry.edit([&count](const StartupCancellationRegistry::Entries& e) { count = e.size(); });
  return count;
}

TEST(StartupCancellationRegistry, RegisteringPrunesTheRecordsThatAreGone) {
  StartupCancellationRegistry registry;
  std::atomic<bool> shutdown{false};
  auto kept = register_startup_cancellation(registry, shutdown);
  register_startup_cancellation(registry, shutdown);  // dropped at once
  EXPECT_EQ(entries(registry), 2u);
  auto fresh = register_startup_cancellation(registry, shutdown);
  EXPECT_EQ(entries(registry), 2u);  // the dropped one is gone, kept and fresh remain
  EXPECT_FALSE(kept->cancelled.load());
  EXPECT_FALSE(fresh->cancelled.load());
}

TEST(StartupCancellationRegistry, ARecordMadeWhileShuttingDownIsCancelledAlready) {
  StartupCancellationRegistry registry;
  // The flag is consulted at registration, so a start that arrives after shutdown began can't slip
  // past the cancel.
  std::atomic<bool> shutdown{true};
  EXPECT_TRUE(register_startup_cancellation(registry, shutdown)->cancelled.load());
}

TEST(StartupCancellationRegistry, CancellingMarksEveryLiveRecordIncludingTheActiveRuns) {
  StartupCancellationRegistry registry;
  std::atomic<bool> shutdown{false};
  // The active run holds its start's record; a newer start is still pending.
  mapping::ActiveRun run{.session = mapping::MappingSession(mapping::SessionEnvironment{}),
                         .first_error = std::nullopt,
                         .event_sink = mapping::MappingEventSink([](mapping::MappingEvent) {}),
                         .sunshine_ports = {},
                         .cancellation = register_startup_cancellation(registry, shutdown),
                         .recoveries = {},
                         .in_flight = {},
                         .generation = 1,
                         .session_id = {},
                         .use_wgc = false};
  auto pending = register_startup_cancellation(registry, shutdown);
  register_startup_cancellation(registry, shutdown);  // gone before the cancel
  // Three entries are registered here, one of them already without a record. The cancel marks the
  // other two and prunes the third, which leaves 2.
  cancel_pending_startups(registry);
  EXPECT_TRUE(run.cancellation->cancelled.load());
  EXPECT_TRUE(pending->cancelled.load());
  EXPECT_EQ(entries(registry), 2u);
}

// An exception leaving the edit callback reaches the caller and also poisons the registry, after
// which registering ends the process. EXPECT_DEATH runs that call in a child process and matches
// its error output.
TEST(StartupCancellationRegistryDeathTest, AHolderThatFailedPoisonsTheRegistry) {
  StartupCancellationRegistry registry;
  EXPECT_THROW(registry.edit([](StartupCancellationRegistry::Entries&) {
    throw std::runtime_error("failed while holding the registry");
  }),
               std::runtime_error);
  std::atomic<bool> shutdown{false};
  EXPECT_DEATH(register_startup_cancellation(registry, shutdown),
               "startup cancellation registry poisoned");
}

TEST(RequestDisplayRefresh, SendsTheRequestAndReportsAClosedChannel) {
  auto channel = core::make_channel<mapping::ControllerMessage>();
  ASSERT_TRUE(request_display_refresh(channel.first).has_value());
  auto message = channel.second.try_receive();
  ASSERT_TRUE(message.has_value());
  const auto& request = std::get<mapping::ControllerMessage::Request>(message->value).request;
  EXPECT_TRUE(std::holds_alternative<mapping::ControllerRequest::RefreshDisplays>(request.value));

  // Moving the receiver into the inner scope destroys it there, which closes the channel while the
  // sender is still usable.
  auto closed = core::make_channel<mapping::ControllerMessage>();
  { auto receiver = std::move(closed.second); }
  EXPECT_FALSE(request_display_refresh(closed.first).has_value());
}

}  // namespace
}  // namespace vorn::controller
