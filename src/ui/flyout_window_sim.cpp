/*
 * Gives the Qt window a counterpart in the simulated window system, so that the flyout's system
 * calls have a native handle to act on. The counterpart is made on first use, lives as a child
 * object of the Qt window and copies its rectangle and visibility, both on signals and on each
 * use. Changes flow one way: a move sets the Qt window's logical position, and the counterpart
 * follows.
 */
#include <QObject>
#include <QQuickWindow>
#include <cmath>

#include "sim/windows.h"
#include "ui/flyout_window.h"

namespace vorn::ui {
namespace {

constexpr char kClass[] = "VornQuickAccess";

std::int64_t procedure(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                       std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

// The Qt window's stand-in in the simulated window system: a top-most tool window of this
// process with the Qt window's rectangle in physical pixels (logical ones times the device
// pixel ratio), shown while it is. A child of the Qt window, so it goes with it.
class SimWindow : public QObject {
 public:
  static constexpr const char* kName = "vorn_ui_flyout_sim_window";

  explicit SimWindow(QQuickWindow& window) : QObject(&window), window_(window) {
    setObjectName(kName);
    auto registered = sim::register_class(kClass, procedure);
    // A class registered for an earlier window is used again. After another failure handle_ stays
    // 0, which follow() and the destructor take as no window.
    if (!registered && registered.error().code() != sim::win32::kErrorClassAlreadyExists) return;
    const QRect rect = physical_rect();
    auto created = sim::create_window(
        {.ex_style = sim::win32::kWsExTopmost | sim::win32::kWsExToolWindow,
         .class_name = kClass,
         .title = window.title().toStdString(),
         .style = sim::win32::kWsPopup | (window.isVisible() ? sim::win32::kWsVisible : 0u),
         .x = rect.x(),
         .y = rect.y(),
         .width = rect.width(),
         .height = rect.height()});
    if (!created) return;
    handle_ = *created;
    // Connected only once a handle exists, because these handlers use it without a check. With
    // `this` as the context, the connections end with this object.
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
      connect(&window, signal, this, [this] { follow_rect(); });
    connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
      (void)sim::show_window(handle_, visible ? sim::win32::kSwShow : sim::win32::kSwHide);
    });
  }
  ~SimWindow() override {
    if (handle_ != 0) (void)sim::destroy_window(handle_);
  }

  // The toolkit reports some changes only from its event queue, so each use brings the
  // stand-in up to date first.
  sim::Hwnd follow() {
    if (handle_ == 0) return 0;
    follow_rect();
    (void)sim::show_window(handle_,
                           window_.isVisible() ? sim::win32::kSwShow : sim::win32::kSwHide);
    return handle_;
  }

 private:
  QRect physical_rect() const {
    const qreal ratio = window_.devicePixelRatio();
    // Each value is rounded on its own, halves away from zero: at a ratio of 1.5 a width of 301
    // gives 451.5 and becomes 452.
    auto scaled = [ratio](int value) { return static_cast<int>(std::lround(value * ratio)); };
    return {scaled(window_.x()), scaled(window_.y()), scaled(window_.width()),
            scaled(window_.height())};
  }
  // Changes position and size only; the two flags leave the stacking order and the activation
  // alone.
  void follow_rect() {
    const QRect rect = physical_rect();
    (void)sim::set_window_pos(handle_, sim::kHwndTop, rect.x(), rect.y(), rect.width(),
                              rect.height(), sim::win32::kSwpNoZOrder | sim::win32::kSwpNoActivate);
  }

  QQuickWindow& window_;
  sim::Hwnd handle_ = 0;
};

SimWindow& sim_window(QQuickWindow& window) {
  // The class has no meta-object of its own to search by, so the lookup goes by object name and
  // the cast rests on that name. A new object belongs to the Qt window, its parent, which deletes
  // it. One whose creation failed is found here as well, so creation is not tried again.
  auto* found = window.findChild<QObject*>(SimWindow::kName, Qt::FindDirectChildrenOnly);
  return found != nullptr ? *static_cast<SimWindow*>(found) : *new SimWindow(window);
}

}  // namespace

tray_host::NativeHandle flyout_native_handle(QQuickWindow& window) {
  return sim_window(window).follow();
}

std::optional<win32_flyout::WindowSize> flyout_physical_size(QQuickWindow& window) {
  // Computed from the Qt window, so there is a size even without a simulated handle. The rounding
  // is that of physical_rect, so both give the same size.
  const qreal ratio = window.devicePixelRatio();
  return win32_flyout::WindowSize{static_cast<std::int32_t>(std::lround(window.width() * ratio)),
                                  static_cast<std::int32_t>(std::lround(window.height() * ratio))};
}

void move_flyout_window(QQuickWindow& window, win32_flyout::ScreenPoint position) {
  // The reverse of physical_rect: at a ratio of 1.5 a physical x of 300 becomes 200. Logical
  // positions are whole numbers, so 100 becomes 67, which the counterpart shows at 101.
  const qreal ratio = window.devicePixelRatio();
  window.setPosition(static_cast<int>(std::lround(position.x / ratio)),
                     static_cast<int>(std::lround(position.y / ratio)));
  (void)sim_window(window).follow();
}

}  // namespace vorn::ui
