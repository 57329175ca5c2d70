/*
 * Serves the flyout's size and move requests through system calls on the Qt window's own handle,
 * in physical pixels, so no scaling by the device pixel ratio is needed.
 */
#include <QQuickWindow>

#include "ui/flyout_window.h"
#include "win32_flyout/flyout_api.h"

namespace vorn::ui {

tray_host::NativeHandle flyout_native_handle(QQuickWindow& window) {
  // winId() creates the native window if there is none yet.
  return static_cast<tray_host::NativeHandle>(window.winId());
}

std::optional<win32_flyout::WindowSize> flyout_physical_size(QQuickWindow& window) {
  const auto rect = win32_flyout::api::window_rect(flyout_native_handle(window));
  if (!rect) return std::nullopt;
  return win32_flyout::WindowSize{rect->right - rect->left, rect->bottom - rect->top};
}

void move_flyout_window(QQuickWindow& window, win32_flyout::ScreenPoint position) {
  (void)win32_flyout::api::move_window(flyout_native_handle(window), position);
}

}  // namespace vorn::ui
