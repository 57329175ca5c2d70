#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "quick_access/quick_access_window.h"

namespace vorn::quick_access {

// A fresh quick-access window for each test, created as the UI layer creates it.
class WindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    auto created = QuickAccessWindow::new_window();
    ASSERT_TRUE(created.has_value()) << created.error().message;
    window_.emplace(std::move(*created));
  }

  QuickAccessWindow& window() { return *window_; }

  std::optional<QuickAccessWindow> window_;
};

}  // namespace vorn::quick_access
