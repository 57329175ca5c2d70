#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "quick_access/quick_access_window.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/group_saving.h"
#include "ui/handlers/group_list_handlers.h"
#include "ui/handlers/handler_context.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_projection.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessWindow;

void select_group(QuickAccessWindow& window, const UiContext& context, int index) {
  activate_group(window, context, index);
}

// Direction 0 counts as backwards; the ends stay where they are.
void step_group(QuickAccessWindow& window, const UiContext& context, int direction) {
  const std::size_t active = *lock_active_group(context.shared);
  const std::size_t count = lock_group_drafts(context.shared)->size();
  std::size_t target = 0;
  if (direction <= 0)
    target = active == 0 ? 0 : active - 1;
  else
    target = std::min(active + 1, count == 0 ? 0 : count - 1);
  activate_group(window, context, static_cast<int>(target));
}

// The smallest id no draft uses; the caller keeps fewer than kMaxGroupDrafts drafts.
std::uint32_t free_group_id(const std::vector<GroupDraft>& drafts) {
  std::uint32_t id = 0;
  while (std::ranges::any_of(drafts, [&](const GroupDraft& draft) { return draft.id == id; })) ++id;
  return id;
}

void add_group(QuickAccessWindow& window, const UiContext& context) {
  const UiShared& shared = context.shared;
  const auto displays = lock_display_metadata(shared);
  const auto drafts = lock_group_drafts(shared);
  // The editor is read first, so even a refused add keeps what was typed for the next save.
  read_group_editor(window, *displays, *drafts, *lock_active_group(shared));
  if (drafts->size() >= kMaxGroupDrafts) return;
  GroupDraft added = new_group_draft(free_group_id(*drafts), *drafts, *displays);
  added.diagonal_label = target_diagonal_label(added, *displays);
  drafts->push_back(std::move(added));
  resolve_drafts_against_displays(*drafts, *displays);
  const std::size_t active = drafts->size() - 1;
  *lock_active_group(shared) = active;
  project_group_rows(window, *shared.tray_host, *displays, *drafts, active);
  (void)report_save_result(window, context, *drafts, active);
}

// The last group cannot be removed. The group that was active stays active unless it was the
// one removed; then the group that moved into its place, or the new last one.
void remove_group(QuickAccessWindow& window, const UiContext& context, int index) {
  const UiShared& shared = context.shared;
  const auto displays = lock_display_metadata(shared);
  const auto drafts = lock_group_drafts(shared);
  if (drafts->size() < 2 || index < 0 || static_cast<std::size_t>(index) >= drafts->size()) return;
  const auto removed = static_cast<std::size_t>(index);
  std::size_t active = *lock_active_group(shared);
  read_group_editor(window, *displays, *drafts, active);
  drafts->erase(std::next(drafts->begin(), index));
  if (removed < active)
    --active;
  else if (removed == active)
    active = std::min(removed, drafts->size() - 1);
  *lock_active_group(shared) = active;
  project_group_rows(window, *shared.tray_host, *displays, *drafts, active);
  (void)report_save_result(window, context, *drafts, active);
}

}  // namespace

void install_group_list_callbacks(QuickAccessWindow& window, const UiContext& context) {
  window.on_select_group(window_handler(holding(context, kGroupCells), select_group));
  window.on_step_group(window_handler(holding(context, kGroupCells), step_group));
  window.on_add_group(window_handler(holding(context, kGroupCells), add_group));
  window.on_remove_group(window_handler(holding(context, kGroupCells), remove_group));
}

}  // namespace vorn::ui
