/*
 * Builds the reduced context a window handler keeps and switches the window between pages. Shared
 * cells that were not asked for are left empty, while the window handle, thread id and timers are
 * carried over in full.
 */
#include "ui/handlers/handler_context.h"

#include "quick_access/quick_access_window.h"
#include "ui/flyout.h"

namespace vorn::ui {
namespace {

// An unheld cell becomes a default-constructed T, so the handler's copy takes no share in it.
template <class T>
T kept(bool held, const T& cell) {
  return held ? cell : T{};
}

}  // namespace

// Cells are copied one by one. A cell added to UiShared needs a field in Holds and a line here, or
// it stays empty in handlers built this way. With kEditorCells, for example, group_drafts is
// copied and tray_host is left empty.
UiContext holding(const UiContext& context, const Holds& holds) {
  const UiShared& all = context.shared;
  UiShared held;
  held.tray_host = kept(holds.tray_host, all.tray_host);
  held.display_metadata = kept(holds.display_metadata, all.display_metadata);
  held.display_overrides = kept(holds.display_overrides, all.display_overrides);
  held.group_drafts = kept(holds.group_drafts, all.group_drafts);
  held.active_group = kept(holds.active_group, all.active_group);
  held.profile_revision = kept(holds.profile_revision, all.profile_revision);
  held.notice_generation = kept(holds.notice_generation, all.notice_generation);
  held.launch_intro_pending = kept(holds.launch_intro_pending, all.launch_intro_pending);
  held.reload_deferred = kept(holds.reload_deferred, all.reload_deferred);
  held.start_after_reload = kept(holds.start_after_reload, all.start_after_reload);
  return UiContext{std::move(held), context.window, context.ui_thread, context.timers};
}

void show_page(quick_access::QuickAccessWindow& window, const UiContext& context,
               quick_access::QuickAccessPage page) {
  window.set_active_page(page);
  schedule_flyout_reposition(context);
}

}  // namespace vorn::ui
