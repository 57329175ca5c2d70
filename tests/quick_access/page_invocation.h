#pragma once

#include <QMetaObject>
#include <QMetaType>
#include <QQuickWindow>

#include "quick_access/quick_access_window.h"

namespace vorn::quick_access::test {

// What a page does: emits the root's signal inside its own event, with arguments of the root's
// own types (QString for text). False when the root has no such signal.
template <class... Args>
bool page_invokes(QuickAccessWindow& window, const char* callback, Args... args) {
  return QMetaObject::invokeMethod(&window.window(), callback, Qt::DirectConnection,
                                   QArgument<Args>(QMetaType::fromType<Args>().name(), args)...);
}

}  // namespace vorn::quick_access::test
