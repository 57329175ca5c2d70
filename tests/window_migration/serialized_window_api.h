/*
 * Forwards WindowApi calls to a wrapped object, each override holding one mutex from before the
 * inner call until its result is ready. A scanner thread is handed this adapter, while a test
 * thread takes the same public mutex by hand when it edits the fake directly. Arguments, out
 * parameters and results pass through unchanged, so the adapter adds order between threads and
 * nothing else. Exclusion covers one call at a time: a sequence that must not be interleaved needs
 * its caller to hold the mutex around the whole of it.
 */
#pragma once

// Serializes every call to another WindowApi, so that a test thread can change the fake behind it
// under `mutex` while a scanner thread uses it.

#include <mutex>

#include "window_migration/window_api.h"

namespace vorn::window_migration::testing_support {

// A method added to WindowApi needs an override here with the same lock line; forwarded without
// it, the call could read the fake in the middle of a test's change.
class SerializedWindowApi final : public WindowApi {
 public:
  // Keeps a reference and takes no ownership, so the wrapped object must outlive this one.
  explicit SerializedWindowApi(WindowApi& wrapped) : inner(wrapped) {}

  // Calls made through this member skip the lock, so they need the mutex held by the caller or no
  // other thread at work.
  WindowApi& inner;
  // Recursive, because a callback run inside enum_windows may call other methods of this object on
  // the thread that already holds the lock. With a plain std::mutex that second lock would be
  // undefined behaviour, typically a deadlock.
  std::recursive_mutex mutex;

  // The lock spans the whole enumeration, callbacks included, so a thread that respects the mutex
  // cannot add or remove windows halfway through.
  bool enum_windows(const std::function<bool(Hwnd)>& callback) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.enum_windows(callback);
  }
  bool is_window_visible(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.is_window_visible(window);
  }
  Hwnd get_desktop_window() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_desktop_window();
  }
  Hwnd get_shell_window() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_shell_window();
  }
  // The process id is written under the lock as well, so it and the returned thread id come from
  // the same moment.
  std::uint32_t get_window_thread_process_id(Hwnd window, std::uint32_t& process_id) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_window_thread_process_id(window, process_id);
  }
  std::uint32_t get_current_process_id() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_current_process_id();
  }
  bool is_iconic(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.is_iconic(window);
  }
  bool is_zoomed(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.is_zoomed(window);
  }
  bool is_window(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.is_window(window);
  }
  int get_class_name(Hwnd window, std::u16string& name) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_class_name(window, name);
  }
  std::int64_t get_window_long_ptr(Hwnd window, int index) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_window_long_ptr(window, index);
  }
  std::int32_t dwm_get_cloaked(Hwnd window, std::uint32_t& cloaked) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.dwm_get_cloaked(window, cloaked);
  }
  bool get_window_rect(Hwnd window, Rect& rect) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_window_rect(window, rect);
  }
  bool get_window_placement(Hwnd window, WindowPlacement& placement) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_window_placement(window, placement);
  }
  bool set_window_placement(Hwnd window, const WindowPlacement& placement) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.set_window_placement(window, placement);
  }
  bool set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height, std::uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.set_window_pos(window, insert_after, x, y, width, height, flags);
  }
  Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.monitor_from_window(window, flags);
  }
  Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.monitor_from_rect(rect, flags);
  }
  bool get_monitor_info(Hmonitor monitor, MonitorInfo& info) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_monitor_info(monitor, info);
  }
  std::uint32_t get_dpi_for_window(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_dpi_for_window(window);
  }
  DpiAwarenessContext get_window_dpi_awareness_context(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_window_dpi_awareness_context(window);
  }
  int get_awareness_from_dpi_awareness_context(DpiAwarenessContext context) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.get_awareness_from_dpi_awareness_context(context);
  }
  // Switching the context and restoring it are two separately locked calls; other threads may get
  // their calls in between.
  DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.set_thread_dpi_awareness_context(context);
  }
  Hwnd create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                        const std::u16string& title, std::uint32_t style, std::int32_t x,
                        std::int32_t y, std::int32_t width, std::int32_t height) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.create_window_ex(ex_style, class_name, title, style, x, y, width, height);
  }
  bool destroy_window(Hwnd window) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.destroy_window(window);
  }
  std::int64_t send_message_timeout(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                    std::int64_t lparam, std::uint32_t flags,
                                    std::uint32_t timeout_ms) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.send_message_timeout(window, message, wparam, lparam, flags, timeout_ms);
  }
  bool peek_message(std::uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.peek_message(flags);
  }
  // The lock is free between a failed call and this one, so a caller that must pair the code with
  // its own failure has to hold the mutex over both.
  std::uint32_t last_error() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inner.last_error();
  }
};

}  // namespace vorn::window_migration::testing_support
