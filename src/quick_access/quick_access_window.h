#pragma once

// The UI layer's only way to the quick-access window. Every call belongs to the UI thread, the
// thread that created the window.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "quick-access/runtime.h"
#include "quick_access/contract.h"

class QQuickWindow;

namespace vorn::quick_access_qml {
class ColorScheme;
}

namespace vorn::quick_access {

struct QuickAccessError {
  std::string message;
  std::string to_display() const { return message; }
};

class QuickAccessWindowHandle;

class QuickAccessWindow {
 public:
  // Builds the engine, loads the root, checks it against the contract (every property by name and
  // type, every callback by signature), connects the callbacks and creates the one native window,
  // which is not shown yet. Needs a QGuiApplication. A root that fails to load, differs from the
  // contract (the error names every missing or mistyped member) or gets no native window is the
  // error.
  static std::expected<QuickAccessWindow, QuickAccessError> new_window(
      std::string_view root_url = quick_access_qml::kRootUrl);

  QuickAccessWindow(QuickAccessWindow&&) noexcept;
  QuickAccessWindow& operator=(QuickAccessWindow&&) noexcept;
  // The owner lets the window go: handles stop upgrading at once. Released from inside a handler,
  // the window is hidden, its handlers are removed and the engine and native window are deleted
  // from the event loop, since the root's signal emission is still running.
  ~QuickAccessWindow();

  // Lists are replaced as a whole. A write replaces a binding on a property that is not a list
  // (the root binds none of its properties).
#define VORN_QUICK_ACCESS_ACCESSORS(name, cpp_type, initial) \
  cpp_type get_##name() const;                               \
  void set_##name(const cpp_type& value);
  VORN_QUICK_ACCESS_PROPERTIES(VORN_QUICK_ACCESS_ACCESSORS)
#undef VORN_QUICK_ACCESS_ACCESSORS

  // Writes one display row back; only that row reports a change, and only in the fields that
  // differ. False when `row` is out of range.
  bool set_display_override_row(std::size_t row, const DisplayOverrideRowData& data);

  // Installing replaces the previous handler; an empty function removes it. A callback without a
  // handler does nothing. A handler runs synchronously inside the event that invoked the callback,
  // may invoke other callbacks, and runs to its end even when it replaces its own handler.
#define VORN_QUICK_ACCESS_HANDLER(name, ...) void on_##name(std::function<__VA_ARGS__> handler);
  VORN_QUICK_ACCESS_CALLBACKS(VORN_QUICK_ACCESS_HANDLER)
#undef VORN_QUICK_ACCESS_HANDLER

  // The login auto-map: invokes `start_mapping` as the start button does.
  void invoke_start_mapping();

  // The one native window, for the callers that show, hide and place it. It lives as long as
  // the window object.
  QQuickWindow& window() const;

  // The scheme the window draws with; the platform's report is written into it.
  quick_access_qml::ColorScheme& color_scheme() const;

  QuickAccessWindowHandle handle() const;

  struct State;

 private:
  explicit QuickAccessWindow(std::unique_ptr<State> state);
  void release();

  std::unique_ptr<State> state_;
};

// A weak handle for the UI layer's handlers. It never owns the window: only the owner's
// destruction ends it, so no handler can end it by dropping an upgraded copy.
class QuickAccessWindowHandle {
 public:
  // The window, on the thread that created it and while its owner holds it; null otherwise. Valid
  // for the current call only: keep the handle, not the pointer.
  QuickAccessWindow* upgrade() const;

 private:
  friend class QuickAccessWindow;
  QuickAccessWindowHandle(std::weak_ptr<QuickAccessWindow*> owner, std::thread::id thread)
      : owner_(std::move(owner)), thread_(thread) {}

  std::weak_ptr<QuickAccessWindow*> owner_;
  std::thread::id thread_;
};

}  // namespace vorn::quick_access
