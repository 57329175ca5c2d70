#pragma once

// The quick-access window as the UI's start and teardown use it. host_window_qt.cpp holds it in
// the builds with the window; in the windowless build (host_window_none.cpp) there is none, so
// the writes and the show do nothing and the handle never finds a window.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ui/controller_link.h"
#include "ui/ui_context.h"
#include "ui/ui_shared.h"
#include "ui/window_handle.h"

namespace vorn::ui {

// The window writes of the start.
struct StartWrites {
  bool map_on_login = false;
  // The active profile could not be loaded: the fallback texts and this error are shown.
  std::optional<std::string> active_profile_error;
  // The display override file is not valid and is left unchanged.
  std::optional<std::string> display_overrides_warning;
};

// Hides the window if it is shown: whether it was. Nothing when the window is gone (always, in
// the windowless build).
bool hide_shown_window(const WindowHandle& window);

class HostWindow {
 public:
  // Builds the window, not shown yet, with the attributes of the UI host applied to its native
  // window: no taskbar button, an opaque surface and, on Windows, round corners.
  static std::expected<HostWindow, std::string> create();

  // Starts the GPU capability probe that the window's first projection reads on a worker, so
  // the UI thread does not stall on it: the first reader waits for the worker's answer. The
  // thread joins when it goes; none in the windowless build, or when it cannot start (the
  // reader then probes itself).
  static std::jthread start_sampling_probe();

  HostWindow(HostWindow&&) noexcept;
  HostWindow& operator=(HostWindow&&) noexcept;
  ~HostWindow();

  WindowHandle handle() const;
  void write_start(const StartWrites& writes);
  // The group cards of the shared drafts, under the drafts' lock.
  void project_groups(const UiShared& shared);
  // The first reload of the drafts from the store and their projection.
  void reload(const UiContext& context);
  // Gives the window's callbacks their handlers, once, after the controller started; the
  // displays page saves the overrides to `overrides_path`.
  void install_callbacks(const UiContext& context, const ControllerLink& controller,
                         const std::filesystem::path& overrides_path);
  // At exit: copies the editor into the active draft and saves the drafts.
  void save_groups(const UiContext& context);

 private:
  struct State;
  explicit HostWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vorn::ui
