#pragma once

// The weak handle of the quick-access window that handlers and posted closures carry. It holds
// no toolkit type, so the loop, the controller link and the shared state build without the
// window too. Implemented by host_window_qt.cpp, and by host_window_none.cpp in the windowless
// build, where it never finds a window.

#include <memory>

namespace vorn::quick_access {
class QuickAccessWindow;
}  // namespace vorn::quick_access

namespace vorn::ui {

class WindowHandle {
 public:
  // A handle of no window.
  WindowHandle() = default;

  // The window, on the thread that created it and while its owner holds it; null otherwise.
  // Valid for the current call only: keep the handle, not the pointer.
  quick_access::QuickAccessWindow* upgrade() const;

 private:
  friend class HostWindow;
  struct Weak;
  explicit WindowHandle(std::shared_ptr<const Weak> weak) : weak_(std::move(weak)) {}
  std::shared_ptr<const Weak> weak_;
};

}  // namespace vorn::ui
