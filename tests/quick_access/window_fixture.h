#pragma once

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

  // The root's own content item: the parent of its children in drawing order.
  QQuickItem* content() { return window().window().property("contentItem").value<QQuickItem*>(); }
  // Loaded pages are not QObject children of the window, so the search walks the item tree.
  static QQuickItem* find_in(QQuickItem* item, const QString& name) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = find_in(child, name)) return found;
    }
    return nullptr;
  }
  // From the scene's root, which also holds the popups' overlay, not only the root's content.
  QQuickItem* find(const char* name) {
    return find_in(window().window().contentItem(), QString::fromLatin1(name));
  }

  // Shows the window and makes it active, so that it takes real keys and clicks.
  void show_active() {
    QQuickWindow& native = window().window();
    native.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&native));
    native.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&native));
  }
  // Layouts place their children when the next frame is polished.
  void settle() {
    QSignalSpy frame(&window().window(), &QQuickWindow::frameSwapped);
    window().window().update();
    ASSERT_TRUE(frame.wait(2000));
  }

  // Installs a handler on every callback that records it in `callbacks_` as "name(args)".
  void record_every_callback() {
#define VORN_LOG_CALLBACK(name, signature) \
  window().on_##name([this](const auto&... args) { record(#name, args...); });
    VORN_QUICK_ACCESS_CALLBACKS(VORN_LOG_CALLBACK)
#undef VORN_LOG_CALLBACK
  }
  template <class... Args>
  void record(const char* name, const Args&... args) {
    std::ostringstream entry;
    entry << name << "(";
    [[maybe_unused]] const char* separator = "";
    ((entry << separator << args, separator = ", "), ...);
    entry << ")";
    callbacks_.push_back(entry.str());
  }

  std::optional<QuickAccessWindow> window_;
  std::vector<std::string> callbacks_;
};

// The same window, shown and active, for tests that drive it with real keys and clicks.
class ShownWindowFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (HasFatalFailure()) return;
    show_active();
  }
};

}  // namespace vorn::quick_access
