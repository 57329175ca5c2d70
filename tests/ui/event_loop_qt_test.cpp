/*
 * Queues an exit with code 3 before the Qt loop runs, then expects run() to return an error that
 * names the code.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"

namespace vorn::ui {
namespace {

TEST(EventLoopTest, AQtLoopThatEndsWithACodeReportsIt) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  tray_host::post_to_ui([] { QCoreApplication::exit(3); });
  EXPECT_EQ((*loop)->run(), std::unexpected(std::string("the event loop ended with code 3")));
}

}  // namespace
}  // namespace vorn::ui
