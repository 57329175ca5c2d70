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
};

}  // namespace vorn::quick_access
