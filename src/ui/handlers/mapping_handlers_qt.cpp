#include <QQuickWindow>
#include <cstddef>
#include <utility>

#include "quick_access/quick_access_window.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/group_saving.h"
#include "ui/handlers/handler_context.h"
#include "ui/handlers/mapping_handlers.h"
#include "ui/handlers/page_handlers.h"
#include "ui/projection/group_projection.h"
#include "ui/projection/group_validation.h"
#include "ui/status_application.h"
#include "ui/status_rules.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessWindow;

void show_plan_problem(QuickAccessWindow& window, const std::string& problem) {
  window.set_notice_text(problem);
  window.set_status_detail("Mapping plan needs attention");
}

// Checks, saves and sends the edited groups; the tables stay locked up to the send, so the
// groups sent are the groups saved.
void start_mapping(QuickAccessWindow& window, const UiContext& context,
                   const ControllerLink& controller) {
  const UiShared& shared = context.shared;
  const auto displays = lock_display_metadata(shared);
  const auto drafts = lock_group_drafts(shared);
  const std::size_t active = *lock_active_group(shared);
  read_group_editor(window, *displays, *drafts, active);
  resolve_drafts_against_displays(*drafts, *displays);
  if (auto problem = check_group_plans(*drafts, *displays))
    return show_plan_problem(window, *problem);
  auto groups = validate_drafts(window, *drafts);
  if (!groups) return;
  if (!save_mapping_groups(window, context, *groups, active)) return;
  auto requests = build_mapping_requests(*groups);
  if (!requests) return show_plan_problem(window, requests.error());
  // The meter shows no frame rate until the controller reports the new run.
  for (GroupDraft& draft : *drafts) clear_runtime_status(draft);
  publish_frame_rate(window, *shared.tray_host, *drafts, active);
  controller::request_start(controller, std::move(*requests));
}

}  // namespace

void install_mapping_callbacks(QuickAccessWindow& window, const UiContext& context,
                               const ControllerLink& controller) {
  // Mapping goes on while the window is hidden; the controller is not told.
  window.on_hide_window(
      window_handler(holding(context, {}),
                     [](QuickAccessWindow& shown, const UiContext&) { shown.window().hide(); }));
  window.on_start_mapping(window_handler(
      holding(context, kGroupCells), [controller](QuickAccessWindow& shown, const UiContext& held) {
        start_mapping(shown, held, controller);
      }));
  window.on_stop_mapping([controller] { controller::request_stop(controller); });
  window.on_restart_mapping([controller] { controller::request_restart(controller); });
  window.on_open_display_settings(open_display_settings_handler(context));
  window.on_open_sunshine_panel(open_sunshine_panel_handler(context));
}

}  // namespace vorn::ui
