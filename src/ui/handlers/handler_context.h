#pragma once

// What a window handler carries: the window's weak handle with the UI thread, and of the shared
// cells only those its behaviour uses, so a handler keeps nothing else alive.

#include <utility>

#include "quick_access/contract.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// The shared cells a handler holds; the others stay empty in its copy.
struct Holds {
  bool tray_host = false;
  bool display_metadata = false;
  bool display_overrides = false;
  bool group_drafts = false;
  bool active_group = false;
  bool profile_revision = false;
  bool notice_generation = false;
  bool launch_intro_pending = false;
  bool reload_deferred = false;
  bool start_after_reload = false;
};

// The cells of the editors that save the drafts.
inline constexpr Holds kEditorCells{
    .display_metadata = true, .group_drafts = true, .active_group = true, .profile_revision = true};
// The same, for handlers that also project the group rows or publish the frame rate.
inline constexpr Holds kGroupCells{.tray_host = true,
                                   .display_metadata = true,
                                   .group_drafts = true,
                                   .active_group = true,
                                   .profile_revision = true};

// `context` with only the cells of `holds`.
UiContext holding(const UiContext& context, const Holds& holds);

// The common guard: a handler that runs `body(window, context, arguments...)` only on the UI
// thread while the window exists; otherwise it does nothing.
template <class Body>
auto window_handler(UiContext context, Body body) {
  return [context = std::move(context), body = std::move(body)](auto... args) {
    if (quick_access::QuickAccessWindow* window = context.window.upgrade())
      body(*window, context, std::move(args)...);
  };
}

// Shows `page`; the flyout is placed again once the change has been handled.
void show_page(quick_access::QuickAccessWindow& window, const UiContext& context,
               quick_access::QuickAccessPage page);

}  // namespace vorn::ui
