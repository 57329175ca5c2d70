#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTest>

#include "quick_access/window_fixture.h"

namespace vorn::quick_access {

// A shown, active window whose pages are driven with real keys and clicks and found by name.
class PageFixture : public ShownWindowFixture {
 protected:
  // Shows the page `which` and keeps its item, named `name`, in `page_`.
  void open_page(QuickAccessPage which, const char* name) {
    window().set_active_page(which);
    page_ = find(name);
    ASSERT_NE(page_, nullptr) << name;
    settle();
  }
  // Where an item of the open page lies in it.
  QRectF rect_in_page(QQuickItem* item) {
    EXPECT_NE(item, nullptr);
    return item ? rect_in(item, page_) : QRectF();
  }
  QRectF rect_in_page(const char* name) {
    QQuickItem* item = find(name);
    EXPECT_NE(item, nullptr) << name;
    return item ? rect_in(item, page_) : QRectF();
  }
  static QString text_of(QQuickItem* item) { return item->property("text").toString(); }
  QQuickItem* in(const char* outer, const char* name) {
    QQuickItem* parent = find(outer);
    return parent ? find_in(parent, QString::fromLatin1(name)) : nullptr;
  }
  static QRectF rect_in(QQuickItem* item, QQuickItem* reference) {
    const QPointF origin = item->mapToItem(reference, QPointF(0, 0));
    return {origin, QSizeF(item->width(), item->height())};
  }
  static QPoint centre_of(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  void click(QQuickItem* item) {
    QTest::mouseClick(&window().window(), Qt::LeftButton, {}, centre_of(item));
  }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&window().window(), key, modifiers);
  }
  QQuickItem* focused() { return window().window().activeFocusItem(); }
  // Whether the focus item is the named item or inside it.
  bool has_focus(const char* owner) {
    for (QQuickItem* item = focused(); item; item = item->parentItem())
      if (item->objectName() == QString::fromLatin1(owner)) return true;
    return false;
  }

  QQuickItem* page_ = nullptr;
};

}  // namespace vorn::quick_access
