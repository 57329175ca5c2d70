#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/config_paths.h"
#include "config/profile_operations.h"
#include "display/display.h"
#include "platform/environment.h"
#include "quick_access/quick_access_window.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"
#include "support/scratch_folder.h"
#include "ui/draft_fixtures.h"
#include "ui/event_loop.h"
#include "ui/host_window.h"
#include "ui/manual_ui_timers.h"
#include "ui/test_controller.h"
#include "ui/ui_context.h"

namespace vorn::ui::test {

// The real window, the shared cells, the test controller behind the real StatusPoster, UI
// timers on a manual clock and a profile store of its own in a fresh data folder.
class UiLayerFixture : public testing::Test {
 protected:
  void SetUp() override {
    platform::set_env_var("LOCALAPPDATA", local_.path().string());
    auto loop = EventLoop::create();
    ASSERT_TRUE(loop.has_value()) << loop.error();
    loop_ = std::move(*loop);
    auto created = HostWindow::create();
    ASSERT_TRUE(created.has_value()) << created.error();
    host_.emplace(std::move(*created));
  }
  void TearDown() override {
    if (controller_) controller_->shutdown();
    platform::set_env_var("LOCALAPPDATA", std::nullopt);
  }

  void start(UiSharedStart start) {
    shared_ = make_ui_shared(std::move(start));
    context_ = UiContext{shared_, host_->handle(), std::this_thread::get_id(), &timers_};
    auto controller =
        spawn_controller_thread(std::make_unique<StatusPoster>(context_), test_controller_.body());
    ASSERT_TRUE(controller.has_value()) << controller.error();
    controller_.emplace(std::move(*controller));
  }

  quick_access::QuickAccessWindow& window() { return *host_->handle().upgrade(); }
  ControllerLink link() const { return controller_->copy_for_handlers(); }

  // Posts through the controller's UI handles and runs the posted closure.
  void deliver(controller::ControllerStatus status) {
    ASSERT_TRUE(test_controller_.post(std::move(status)));
    QCoreApplication::sendPostedEvents();
  }

  // Runs the loop's posted tasks until `done` holds, for at most five seconds: results that
  // other threads post.
  static bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The active profile gets stream-only groups with these ids, the first one selected.
  static void store_active_groups(const std::vector<std::uint32_t>& ids) {
    auto paths = config::store_paths();
    ASSERT_TRUE(paths.has_value());
    config::AppConfig app;
    for (std::uint32_t id : ids) {
      config::GroupConfig group;
      group.id = id;
      group.route.value =
          config::GroupRouteConfig::StreamOnly{{3840, 2160, 27, 60000, {16, 9}, {}}};
      app.groups.push_back(group);
    }
    app.selected_group_id = ids.front();
    const auto current = config::load_active_profile(*paths);
    ASSERT_TRUE(current.has_value());
    ASSERT_TRUE(
        config::save_active_profile(*paths, {current->id, current->revision}, app).has_value());
  }

  // Another process changes the store: the command-line program with `arguments`.
  static void run_cli(const std::string& arguments) {
    const std::string command =
        std::string("\"") + VORN_CLI_PROGRAM + "\" " + arguments + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  vorn::test::DiagnosticsCapture capture_;
  vorn::test::ScratchFolder local_;
  vorn::test::ManualClock clock_;
  ManualUiTimers timers_{clock_};
  std::unique_ptr<EventLoop> loop_;
  std::optional<HostWindow> host_;
  UiShared shared_ = make_ui_shared({});
  UiContext context_;
  TestController test_controller_;
  std::optional<ControllerHandle> controller_;
};

inline controller::ControllerStatus displays_status(display::DisplayList displays) {
  return {controller::ControllerStatus::Displays{std::move(displays)}};
}

}  // namespace vorn::ui::test
