/*
 * Moves mapping groups between the stored profile and the shared draft tables, in both directions.
 * A reload reads the profile, carries the live status over to the new drafts, swaps them in and
 * projects them onto the window. A save runs the other way: the drafts are validated, turned into
 * a configuration and written against the profile revision held in the shared state. That revision
 * is replaced by a successful load or save, so the next save starts from it. The write generation
 * decides which operation may clear the window's pending indicator.
 */
#include <thread>
#include <utility>

#include "config/config_paths.h"
#include "diagnostics/logger.h"
#include "quick_access/quick_access_window.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/group_saving.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_projection.h"
#include "ui/status_application.h"
#include "ui/status_rules.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessWindow;

void log_config(diagnostics::Level level, std::string_view stage, std::string_view message) {
  diagnostics::log_event(level, "config", stage, std::nullopt, message);
}

// Returns false in each case, so a caller can report the failure and return it in one statement.
bool report_failed_save(QuickAccessWindow& window, const std::string& error) {
  window.set_notice_text("Couldn\u2019t save mapping groups: " + error);
  window.set_status_detail("Mapping group changes were not saved");
  window.set_geometry_error_text(error);
  return false;
}

}  // namespace

void reload_config_on_ui(const UiContext& context) {
  if (std::this_thread::get_id() != context.ui_thread) return;
  if (QuickAccessWindow* window = context.window.upgrade()) reload_or_defer(*window, context);
}

// The flag records that a reload is still owed. Nothing is read from the profile here while a
// mapping runs or is busy, so the drafts of the active run stay in place.
void reload_or_defer(QuickAccessWindow& window, const UiContext& context) {
  if (window.get_mapping_running() || window.get_mapping_busy()) {
    context.shared.reload_deferred->store(true);
    log_config(diagnostics::Level::Info, "reload-deferred",
               "config reload deferred until the active mapping stops");
    return;
  }
  (void)reload_configuration(window, context);
}

bool reload_configuration(QuickAccessWindow& window, const UiContext& context) {
  const UiShared& shared = context.shared;
  // The profile is read before the locks are taken. If that fails, the drafts, the active group
  // and the revision stay as they were, and only a notice is shown.
  auto profile = read_active_profile();
  if (!profile) {
    log_config(diagnostics::Level::Error, "reload", profile.error());
    show_timed_notice(window, context, "Couldn\u2019t reload configuration: " + profile.error());
    return false;
  }
  LoadedGroupDrafts loaded = load_group_drafts(*profile);

  // The locks are taken in the order displays, drafts, active group, which the editor handlers
  // follow too. Keep that order, because two threads taking them in opposite orders could block
  // each other.
  const auto displays = lock_display_metadata(shared);
  auto drafts = lock_group_drafts(shared);
  // Runtime status is not part of the loaded profile, so it is copied from the current draft with
  // the same id. This has to happen before the move below replaces the current table. A loaded
  // draft whose id is not in the table keeps the status it was loaded with.
  for (GroupDraft& draft : loaded.drafts)
    for (const GroupDraft& current : *drafts)
      if (current.id == draft.id) {
        copy_runtime_status(current, draft);
        break;
      }
  resolve_drafts_against_displays(loaded.drafts, *displays);
  for (GroupDraft& draft : loaded.drafts)
    draft.diagonal_label = target_diagonal_label(draft, *displays);
  *drafts = std::move(loaded.drafts);
  auto active = lock_active_group(shared);
  *active = loaded.active_group;
  *Locked(*shared.profile_revision) = loaded.profile_revision;
  // report_save_result refuses to save while this flag is set, so a successful reload makes saving
  // possible again.
  window.set_config_load_failed(false);
  window.set_geometry_error_text("");
  project_group_rows(window, *shared.tray_host, *displays, *drafts, *active);

  // The groups are already in place by now, so a profile list that can't be read costs only a
  // warning and a notice, and the reload still counts as successful.
  if (auto store = read_profile_store()) {
    project_profile_rows(window, *store);
  } else {
    const std::string text = "Couldn\u2019t load configuration profiles: " + store.error();
    log_config(diagnostics::Level::Warn, "profile-list", text);
    show_timed_notice(window, context, text);
  }
  log_config(diagnostics::Level::Info, "reload",
             "loaded profile=" + loaded.profile_revision.id +
                 " revision=" + std::to_string(loaded.profile_revision.revision));
  return true;
}

bool report_save_result(QuickAccessWindow& window, const UiContext& context,
                        const std::vector<GroupDraft>& drafts, std::size_t active_group) {
  if (window.get_config_load_failed())
    return report_failed_save(
        window, "The saved configuration is invalid; reset or repair it before saving");
  // The first invalid draft stops the save, so the groups are stored together or not at all.
  auto groups = validate_drafts(window, drafts);
  return groups && save_mapping_groups(window, context, *groups, active_group);
}

std::optional<std::vector<ValidatedGroup>> validate_drafts(QuickAccessWindow& window,
                                                           const std::vector<GroupDraft>& drafts) {
  std::vector<ValidatedGroup> groups;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    // The validator gets the draft's position counted from one: the draft at index 0 is passed as
    // 1.
    auto group = validate_group_draft(drafts[i], static_cast<std::uint32_t>(i + 1));
    if (!group) {
      report_failed_save(window, group.error());
      return std::nullopt;
    }
    groups.push_back(std::move(*group));
  }
  return groups;
}

bool save_mapping_groups(QuickAccessWindow& window, const UiContext& context,
                         std::span<const ValidatedGroup> groups, std::size_t active_group) {
  // This also refuses an empty list, since 0 >= 0, and keeps the index into `groups` below in
  // range.
  if (active_group >= groups.size())
    return report_failed_save(window, "The selected mapping group no longer exists");
  config::AppConfig app;
  app.version = 2;
  for (const ValidatedGroup& group : groups)
    app.groups.push_back(group_config_from_validated(group));
  app.selected_group_id = groups[active_group].config.id;
  // A copy is taken, so the revision's lock is released before the write begins.
  const config::ProfileRevision expected = *Locked(*context.shared.profile_revision);

  // Raising the generation makes earlier operations stale. If save 5 waits for its timer when save
  // 6 starts, timer 5 sees 6 and leaves the indicator alone, and timer 6 clears it.
  const std::uint64_t generation = ++profile_write_generation();
  window.set_profile_operation_pending(true);
  // The lambda brings path errors and write errors to one text type, so both take the same failure
  // branch.
  auto saved = [&]() -> std::expected<config::LoadedProfile, std::string> {
    auto paths = config::store_paths();
    if (!paths) return std::unexpected(paths.error().to_display());
    auto written = config::save_active_profile(*paths, expected, app);
    if (!written) return std::unexpected(written.error().to_display());
    return std::move(*written);
  }();
  if (!saved) {
    finish_profile_operation(context, generation, false);
    return report_failed_save(window, saved.error());
  }
  *Locked(*context.shared.profile_revision) = {saved->id, saved->revision};
  finish_profile_operation(context, generation, true);
  return true;
}

// After a success the pending state is held for kSavedIndicatorHold, and after a failure it is
// cleared at once. In both cases only the newest generation may clear it.
void finish_profile_operation(const UiContext& context, std::uint64_t generation, bool succeeded) {
  if (succeeded) {
    // The timer captures the weak window handle and not a pointer, because the window may be gone
    // when the timer fires.
    context.timers->start_single_shot(kSavedIndicatorHold, [window = context.window, generation] {
      QuickAccessWindow* shown = window.upgrade();
      if (shown != nullptr && profile_write_generation().load() == generation)
        shown->set_profile_operation_pending(false);
    });
    return;
  }
  if (profile_write_generation().load() != generation ||
      std::this_thread::get_id() != context.ui_thread)
    return;
  if (QuickAccessWindow* window = context.window.upgrade())
    window->set_profile_operation_pending(false);
}

}  // namespace vorn::ui
