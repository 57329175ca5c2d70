/*
 * Handles edits in the group editor and on the manual reference and stream screen pages. A handler
 * locks the display metadata, refreshes the derived fields in the window and, where the edit is to
 * be kept, copies the editor into the active draft and saves the drafts. Handlers that only
 * refresh a page hold just the display cells and leave the drafts alone. The window properties are
 * the working copy: values a handler sets or refreshes there are read back when the draft is
 * filled. Locks are taken in the order displays, drafts, active group.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quick_access/quick_access_window.h"
#include "ui/display_projection.h"
#include "ui/flyout.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/group_saving.h"
#include "ui/handlers/editor_handlers.h"
#include "ui/handlers/handler_context.h"
#include "ui/handlers/page_handlers.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_projection.h"
#include "ui/status_application.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using quick_access::QuickAccessWindow;

// The caller holds the display metadata. Copies the editor into the active draft, shows the
// group cards when asked and saves; true when the drafts were written.
bool store_editor(QuickAccessWindow& window, const UiContext& context,
                  const std::vector<DisplayMetadata>& displays, bool show_cards) {
  // The drafts stay locked until the save returns, so what is written is what was just read from
  // the editor. The active index is copied out and its lock released at once.
  const auto drafts = lock_group_drafts(context.shared);
  const std::size_t active = *lock_active_group(context.shared);
  read_group_editor(window, displays, *drafts, active);
  if (show_cards) project_group_window(window, *drafts, active);
  return report_save_result(window, context, *drafts, active);
}

void rendering_changed(QuickAccessWindow& window, const UiContext& context) {
  // The switches are read-only while mapping runs; a change then is not the user's.
  if (window.get_mapping_running() || window.get_mapping_busy()) return;
  // The metadata lock is held across store_editor, which expects its caller to own it and takes
  // only the draft and active group locks itself.
  const auto displays = lock_display_metadata(context.shared);
  (void)store_editor(window, context, *displays, false);
}

// Applies a newly chosen target to the window, then to the active draft, and finally to the
// controls that depend on it. The choice index is turned into an id first, because the stream-only
// entry is an ordinary row in the list with a reserved id.
void select_target(QuickAccessWindow& window, const UiContext& context) {
  const UiShared& shared = context.shared;
  const auto displays = lock_display_metadata(shared);
  const std::optional<std::string> id =
      target_choice_id_at(window, window.get_target_choice_index());
  // An index without an id gives an empty optional, which never equals the reserved id. Such a
  // choice therefore counts as a display target, with no saved target.
  const bool stream_only = id == kStreamOnlyChoiceId;
  window.set_stream_only_selected(stream_only);
  const auto drafts = lock_group_drafts(shared);
  const std::size_t active = *lock_active_group(shared);
  // The reference comes from the first draft and not from the active one: with group 2 active, the
  // choices are still projected with the source of group 0. An empty table gives no source, which
  // avoids calling front() on it.
  const std::optional<config::ReferenceSource> shared_reference =
      drafts->empty() ? std::nullopt : drafts->front().reference_source;
  // An index past the end changes no draft here, and save_mapping_groups later refuses it with a
  // message.
  if (active < drafts->size()) {
    GroupDraft& draft = (*drafts)[active];
    draft.stream_only = window.get_stream_only_selected();
    // The reserved id must not be stored as a display id, so a stream-only group keeps no saved
    // target.
    draft.saved_target_id = stream_only ? std::nullopt : id;
  }
  // The reference choices are projected before read_group_editor, so that the editor is read with
  // the list that belongs to the new target.
  project_reference_choices(window, *displays, *drafts, shared_reference);
  refresh_reference_status(window, *displays);
  read_group_editor(window, *displays, *drafts, active);
  project_group_window(window, *drafts, active);
  publish_frame_rate(window, *shared.tray_host, *drafts, active);
  (void)report_save_result(window, context, *drafts, active);
}

// Unlike a rendering change, this projects all the group rows again after the read, which is why
// it is installed with kGroupCells: the projection needs the tray host.
void reference_changed(QuickAccessWindow& window, const UiContext& context) {
  const UiShared& shared = context.shared;
  const auto displays = lock_display_metadata(shared);
  // The reference status is refreshed before the editor is read, and the stream summary only
  // matters while the active group is stream-only.
  refresh_reference_status(window, *displays);
  if (window.get_stream_only_selected()) (void)refresh_stream_summary(window, *displays);
  const auto drafts = lock_group_drafts(shared);
  const std::size_t active = *lock_active_group(shared);
  read_group_editor(window, *displays, *drafts, active);
  project_group_rows(window, *shared.tray_host, *displays, *drafts, active);
  (void)report_save_result(window, context, *drafts, active);
}

// Shared by two pages, and the active page decides the outcome. On the manual reference page only
// that page's own fields are refreshed and no draft is touched. On other pages the edit goes into
// the draft, the group cards are updated and the result is saved.
void sizing_changed(QuickAccessWindow& window, const UiContext& context) {
  const auto displays = lock_display_metadata(context.shared);
  // The manual reference page saves its edits only with its own save.
  if (window.get_active_page() == QuickAccessPage::ManualReference)
    return refresh_manual_reference_editor(window, *displays);
  // The summary's result is ignored here, so a problem in it does not hold back the save.
  // save_stream_screen does make its save depend on it.
  if (window.get_stream_only_selected()) (void)refresh_stream_summary(window, *displays);
  (void)store_editor(window, context, *displays, true);
}

// The calculation leaves its outcome in the window's geometry-ready property. A calculation that
// fails is not copied into the draft, so the last saved values stay.
void calculate_geometry(QuickAccessWindow& window, const UiContext& context) {
  const auto displays = lock_display_metadata(context.shared);
  recalculate_geometry(window, *displays);
  if (window.get_geometry_ready()) (void)store_editor(window, context, *displays, true);
}

// Does the two steps of show_page with the refresh between them, so the fields are filled before
// the flyout is placed again.
void open_manual_reference(QuickAccessWindow& window, const UiContext& context) {
  window.set_active_page(QuickAccessPage::ManualReference);
  const auto displays = lock_display_metadata(context.shared);
  refresh_manual_reference_editor(window, *displays);
  schedule_flyout_reposition(context);
}

void manual_preset_changed(QuickAccessWindow& window, const UiContext& context) {
  const auto displays = lock_display_metadata(context.shared);
  refresh_manual_reference_editor(window, *displays);
}

// The page stays open with the calculation's or the save's message when either fails.
void save_manual_reference(QuickAccessWindow& window, const UiContext& context) {
  const auto displays = lock_display_metadata(context.shared);
  // The geometry is calculated again at the save, so the stored values come from the fields as
  // they are now and not from an earlier calculation.
  recalculate_geometry(window, *displays);
  if (window.get_geometry_ready() && store_editor(window, context, *displays, true))
    show_page(window, context, QuickAccessPage::Mapping);
}

// The fields are refreshed before the page is shown, so it opens with a current summary. A problem
// in the summary does not keep the page from opening.
void open_stream_screen(QuickAccessWindow& window, const UiContext& context) {
  refresh_stream_screen_editor(window);
  const auto displays = lock_display_metadata(context.shared);
  refresh_reference_status(window, *displays);
  (void)refresh_stream_summary(window, *displays);
  show_page(window, context, QuickAccessPage::StreamScreen);
}

// Refreshes the same fields as opening the page, but saves nothing: the edit stays in the window
// until save_stream_screen runs.
void stream_screen_changed(QuickAccessWindow& window, const UiContext& context) {
  refresh_stream_screen_editor(window);
  const auto displays = lock_display_metadata(context.shared);
  refresh_reference_status(window, *displays);
  (void)refresh_stream_summary(window, *displays);
}

// The page stays open with the problem in `stream_error_text` or the save's message.
void save_stream_screen(QuickAccessWindow& window, const UiContext& context) {
  const auto displays = lock_display_metadata(context.shared);
  // The order of the conditions matters: a summary with a problem ends the check before the drafts
  // are touched. Only a valid summary and a successful save lead back to the mapping page.
  if (refresh_stream_summary(window, *displays) && store_editor(window, context, *displays, true))
    show_page(window, context, QuickAccessPage::Mapping);
}

// For handlers that only refresh a page. They get no draft or revision cells, so a handler that
// starts to save needs kEditorCells instead.
constexpr Holds kDisplayCells{.display_metadata = true};

}  // namespace

// The cells given to each handler must cover all the locks its body takes, including those inside
// store_editor and save_mapping_groups. A cell left out is empty in the handler's copy.
void install_editor_callbacks(QuickAccessWindow& window, const UiContext& context) {
  window.on_rendering_changed(window_handler(holding(context, kEditorCells), rendering_changed));
  window.on_select_target(window_handler(holding(context, kGroupCells), select_target));
  window.on_reference_changed(window_handler(holding(context, kGroupCells), reference_changed));
  window.on_sizing_changed(window_handler(holding(context, kEditorCells), sizing_changed));
  window.on_calculate_geometry(window_handler(holding(context, kEditorCells), calculate_geometry));
  window.on_open_manual_reference(
      window_handler(holding(context, kDisplayCells), open_manual_reference));
  // The back controls drop the page's unsaved edits.
  window.on_close_manual_reference(close_page_handler(context));
  window.on_manual_preset_changed(
      window_handler(holding(context, kDisplayCells), manual_preset_changed));
  window.on_save_manual_reference(
      window_handler(holding(context, kEditorCells), save_manual_reference));
}

// Opening and changing need only the displays, while the save also needs the drafts, the active
// group and the revision it is written against.
void install_stream_screen_callbacks(QuickAccessWindow& window, const UiContext& context) {
  window.on_open_stream_screen(window_handler(holding(context, kDisplayCells), open_stream_screen));
  window.on_close_stream_screen(close_page_handler(context));
  window.on_stream_screen_changed(
      window_handler(holding(context, kDisplayCells), stream_screen_changed));
  window.on_save_stream_screen(window_handler(holding(context, kEditorCells), save_stream_screen));
}

}  // namespace vorn::ui
