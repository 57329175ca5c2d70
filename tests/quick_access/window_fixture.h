#pragma once

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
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
  QQuickItem* find(const char* name) { return find_in(content(), QString::fromLatin1(name)); }

  std::optional<QuickAccessWindow> window_;
};

}  // namespace vorn::quick_access
