#include "ui/tray_actions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <chrono>
#include <thread>

#include "platform/system_error.h"
#include "quick_access/quick_access_window.h"
#include "sim/live_state.h"
#include "sim/scoped_root.h"
#include "support/diagnostics_capture.h"
#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"
#include "ui/host_window.h"

namespace vorn::ui {
namespace {

using testing_support::DiagnosticsCapture;
using tray_host::TrayAction;

std::thread::id other_thread_id() {
  std::thread::id id;
  std::thread([&] { id = std::this_thread::get_id(); }).join();
  return id;
}

TEST(TrayActionsTest, QuitFromTheIconEndsTheLoopWithoutAWindow) {
  DiagnosticsCapture capture;
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  // Should the quit be lost, the loop ends after ten seconds with code 99, an error.
  (*loop)->timers().start_single_shot(std::chrono::seconds(10), [] { QCoreApplication::exit(99); });
  tray_action_sink(WindowHandle{})(TrayAction::Quit);
  EXPECT_TRUE(capture.records("tray", "action").empty());  // runs on the loop, not in the sink
  ASSERT_TRUE((*loop)->run().has_value());
  const auto records = capture.records("tray", "action");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "quit");
  EXPECT_EQ(records[0].level, diagnostics::Level::Info);
}

TEST(TrayActionsTest, OffTheUiThreadAnActionDoesNothing) {
  DiagnosticsCapture capture;
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  handle_tray_action(created->handle(), other_thread_id(), TrayAction::Quit);
  handle_tray_action(created->handle(), other_thread_id(), TrayAction::Open);
  EXPECT_TRUE(capture.records("tray", "action").empty());
  EXPECT_FALSE(created->handle().upgrade()->window().isVisible());
}

TEST(TrayActionsTest, ToggleHidesAShownWindowAndOpenShowsItAnyway) {
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  const WindowHandle handle = created->handle();
  const auto ui_thread = std::this_thread::get_id();
  QQuickWindow& window = handle.upgrade()->window();

  handle_tray_action(handle, ui_thread, TrayAction::Toggle);
  EXPECT_TRUE(window.isVisible());
  handle_tray_action(handle, ui_thread, TrayAction::Open);
  EXPECT_TRUE(window.isVisible());
  handle_tray_action(handle, ui_thread, TrayAction::Toggle);
  EXPECT_FALSE(window.isVisible());
  handle_tray_action(handle, ui_thread, TrayAction::Open);
  EXPECT_TRUE(window.isVisible());
}

// Each show looks the address up again, so the row follows the machine's adapters.
TEST(TrayActionsTest, EveryShowWritesTheLanEndpointText) {
  DiagnosticsCapture capture;
  sim::ScopedRoot root;
  auto created = HostWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  const WindowHandle handle = created->handle();
  quick_access::QuickAccessWindow& window = *handle.upgrade();
  EXPECT_EQ(window.get_lan_endpoint_text(), "--");

  created->show();
  EXPECT_EQ(window.get_lan_endpoint_text(), "192.168.1.20");

  ASSERT_TRUE(sim::modify_machine([](sim::Machine& machine) -> std::expected<void, sim::SimError> {
                machine.knobs["fail.GetAdaptersAddresses"] = 5;
                return {};
              }).has_value());
  handle_tray_action(handle, std::this_thread::get_id(), TrayAction::Open);
  EXPECT_EQ(window.get_lan_endpoint_text(), "--");
  const auto records = capture.records("ui", "lan-ip");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(records[0].message, "Couldn’t size the network adapter list: " +
                                    platform::SystemError::win32(5).to_display());

  ASSERT_TRUE(sim::modify_machine([](sim::Machine& machine) -> std::expected<void, sim::SimError> {
                machine.knobs.clear();
                machine.network_adapters.front().unicast_addresses.front().address = 0x0A000009;
                return {};
              }).has_value());
  handle_tray_action(handle, std::this_thread::get_id(), TrayAction::Toggle);  // hides
  EXPECT_EQ(window.get_lan_endpoint_text(), "--");
  handle_tray_action(handle, std::this_thread::get_id(), TrayAction::Toggle);
  EXPECT_EQ(window.get_lan_endpoint_text(), "10.0.0.9");
  EXPECT_EQ(capture.records("ui", "lan-ip").size(), 1u);
}

TEST(TrayActionsTest, AnActionWithoutALoopIsLogged) {
  DiagnosticsCapture capture;
  post_tray_action(WindowHandle{}, std::this_thread::get_id(), TrayAction::Toggle);
  const auto records = capture.records("tray", "action-dispatch");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(records[0].message, "the UI event loop is not running");
}

}  // namespace
}  // namespace vorn::ui
