#include <QObject>
#include <QQuickWindow>

#include "quick_access/quick_access_window.h"
#include "ui/window_side.h"

namespace vorn::ui {
namespace {

// A child of the native window, so the values go with the window.
class SideHolder : public QObject {
 public:
  explicit SideHolder(QObject* parent) : QObject(parent) { setObjectName(kName); }
  static constexpr const char* kName = "vorn_ui_window_side";
  WindowSide side;
};

}  // namespace

WindowSide& window_side(quick_access::QuickAccessWindow& window) {
  QObject* native = &window.window();
  auto* holder = native->findChild<QObject*>(SideHolder::kName, Qt::FindDirectChildrenOnly);
  if (!holder) holder = new SideHolder(native);
  return static_cast<SideHolder*>(holder)->side;
}

}  // namespace vorn::ui
