// One QGuiApplication for a test executable, on Qt's offscreen platform so that the tests run
// without a display, and a simulated machine of its own, from which new windows read the
// colour scheme.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <memory>

#include "support/scoped_root.h"

namespace {

class GuiTestEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    root_ = std::make_unique<vorn::test::ScopedRoot>();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    QAccessible::setActive(true);
  }
  void TearDown() override {
    app_.reset();
    root_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "quick_access";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<vorn::test::ScopedRoot> root_;
  std::unique_ptr<QGuiApplication> app_;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace
