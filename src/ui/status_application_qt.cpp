/*
 * Turns each status the controller posts into window texts, draft fields and the tray's meter
 * word. apply_controller_status picks a handler by the update's type. The group, frame-rate,
 * Sunshine and state handlers change the drafts under their lock and publish the active group
 * before letting go, so window and tray show the same drafts. Notices share one counter: a new
 * notice raises it, and a timer armed for an earlier value then leaves the line alone. The drafts'
 * mutex is not recursive, so each step that locks it must end before the next one begins.
 */
#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "quick_access/quick_access_window.h"
#include "tray_host/tray_icon.h"
#include "ui/display_projection.h"
#include "ui/display_rows.h"
#include "ui/flyout.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/group_saving.h"
#include "ui/host_window.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_projection.h"
#include "ui/status_application.h"
#include "ui/status_rules.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using quick_access::QuickAccessWindow;
using Status = controller::ControllerStatus;

// The forms a display rebuild would overwrite while the user types into them.
struct ManualForm {
  std::string width, height, diagonal;
  int aspect = 0, orientation = 0, sizing = 0;
};
struct StreamForm {
  std::string width, height, diagonal, refresh;
  int aspect = 0, orientation = 0;
};

// The pointer goes into the vector itself: it is good only while the caller holds the drafts' lock
// and adds or removes no draft. Null when no draft has the id.
GroupDraft* find_group(std::vector<GroupDraft>& drafts, std::uint32_t group_id) {
  const auto found =
      std::ranges::find_if(drafts, [&](const GroupDraft& d) { return d.id == group_id; });
  return found == drafts.end() ? nullptr : &*found;
}

// The caller holds the drafts. The active group's lock lasts only for the statement that copies
// the index, which keeps to the table order.
void publish_active(QuickAccessWindow& window, const UiContext& context,
                    const std::vector<GroupDraft>& drafts) {
  const std::size_t active = *lock_active_group(context.shared);
  publish_frame_rate(window, *context.shared.tray_host, drafts, active);
}

// `generation` is the counter's value just after the notice raised it. If one notice took 5 and a
// later one 6, the timer for 5 finds 6 and does nothing. The closure shares the counter and has
// only a weak window handle, so it can still run once the window is gone.
void arm_notice_expiry(const UiContext& context, std::uint64_t generation) {
  context.timers->start_single_shot(
      kNoticeLifetime,
      [window = context.window, counter = context.shared.notice_generation, generation] {
        QuickAccessWindow* shown = window.upgrade();
        if (shown != nullptr && counter->load() == generation) shown->set_notice_text("");
      });
}

// The expiry of a notice that came with a controller state. `armed` is the counter when the timer
// was set, `current` the counter now. While mapping runs, is busy or is in error only the notice
// goes; otherwise the title and detail fall back to the idle texts too.
void show_idle_status(const WindowHandle& handle, std::uint64_t current, std::uint64_t armed) {
  QuickAccessWindow* window = handle.upgrade();
  if (window == nullptr || current != armed) return;
  window->set_notice_text("");
  if (window->get_mapping_running() || window->get_mapping_busy() || window->get_mapping_error())
    return;
  // Kept as the window has always read it, although a projected index is never negative.
  const bool no_displays = window->get_target_choice_index() < 0;
  window->set_status_title(no_displays ? "No displays" : "Stopped");
  window->set_status_detail(no_displays ? "Connect or enable a physical display"
                                        : "Choose a display to start");
}

// Overrides go into the new list first, because the drafts, their diagonal labels and the
// projected rows are all worked out from it. The open form is read before the projection and
// written back after it.
void apply_displays(QuickAccessWindow& window, const UiContext& context,
                    std::vector<DisplayMetadata> displays) {
  const UiShared& shared = context.shared;
  const QuickAccessPage page = window.get_active_page();
  std::optional<ManualForm> manual;
  std::optional<StreamForm> stream;
  if (page == QuickAccessPage::ManualReference)
    manual = ManualForm{window.get_manual_width_text(),        window.get_manual_height_text(),
                        window.get_manual_diagonal_text(),     window.get_manual_aspect_index(),
                        window.get_manual_orientation_index(), window.get_sizing_choice_index()};
  if (page == QuickAccessPage::StreamScreen)
    stream = StreamForm{window.get_stream_width_text(),    window.get_stream_height_text(),
                        window.get_stream_diagonal_text(), window.get_stream_refresh_text(),
                        window.get_stream_aspect_index(),  window.get_stream_orientation_index()};

  // Locked first although it is written last, to keep the table order. The overrides' lock ends
  // with its block, before the drafts are taken.
  auto metadata = lock_display_metadata(shared);
  {
    const Locked overrides(*shared.display_overrides);
    apply_display_overrides(displays, *overrides);
  }
  auto drafts = lock_group_drafts(shared);
  const std::size_t active = *lock_active_group(shared);
  // A group with no target cannot keep a mirror route once no display is left.
  if (displays.empty() && active < drafts->size() && !(*drafts)[active].saved_target_id)
    (*drafts)[active].stream_only = true;
  resolve_drafts_against_displays(*drafts, displays);
  for (GroupDraft& draft : *drafts) draft.diagonal_label = target_diagonal_label(draft, displays);
  project_group_rows(window, *shared.tray_host, displays, *drafts, active);

  // The texts and indexes go back before the refresh calls, so that those work from what the user
  // typed and not from the projected values.
  if (manual) {
    window.set_manual_width_text(manual->width);
    window.set_manual_height_text(manual->height);
    window.set_manual_diagonal_text(manual->diagonal);
    window.set_manual_aspect_index(manual->aspect);
    window.set_manual_orientation_index(manual->orientation);
    window.set_sizing_choice_index(manual->sizing);
    refresh_manual_reference_editor(window, displays);
  }
  if (stream) {
    window.set_stream_width_text(stream->width);
    window.set_stream_height_text(stream->height);
    window.set_stream_diagonal_text(stream->diagonal);
    window.set_stream_refresh_text(stream->refresh);
    window.set_stream_aspect_index(stream->aspect);
    window.set_stream_orientation_index(stream->orientation);
    refresh_stream_screen_editor(window);
    refresh_reference_status(window, displays);
    (void)refresh_stream_summary(window, displays);
  }

  // A new display list clears the notice and resets the idle texts, except after an error, whose
  // message and status stay. A running or busy mapping keeps its title and detail.
  if (!window.get_mapping_error()) {
    window.set_notice_text("");
    if (!window.get_mapping_running() && !window.get_mapping_busy()) {
      window.set_status_title("Stopped");
      window.set_status_detail(displays.empty() ? "Configure a stream-only screen to start"
                                                : "Choose a target screen to start");
    }
  }
  // Last reader of `displays`: the next statement moves the list into the shared table, so
  // anything that needs it belongs above.
  if (page == QuickAccessPage::Displays) build_display_override_rows(window, displays, true);
  *metadata = std::move(displays);
}

// Sets the run state for a group that has just become ready: 0 with a mirror target, 1 with a
// well-formed Sunshine id, 3 when the id is absent or malformed. From 1, apply_sunshine moves it
// on to 2 or 3.
void apply_group_ready(QuickAccessWindow& window, const UiContext& context,
                       const mapping::GroupReadyInfo& info) {
  auto drafts = lock_group_drafts(context.shared);
  if (GroupDraft* draft = find_group(*drafts, info.group_id)) {
    draft->ready = true;
    draft->sunshine_id = info.sunshine_id;
    if (info.mirror_target)
      draft->run_state = 0;
    else
      draft->run_state = info.sunshine_id && well_formed_sunshine_id(*info.sunshine_id) ? 1 : 3;
  }
  publish_active(window, context, *drafts);
}

// Stores the rate as reported; the cap at 999 is applied only when it is published. An unknown
// group changes no draft, but the active group is still published.
void apply_frame_rate(QuickAccessWindow& window, const UiContext& context,
                      const Status::FrameRate& update) {
  auto drafts = lock_group_drafts(context.shared);
  if (GroupDraft* draft = find_group(*drafts, update.group_id))
    draft->measured_frame_rate = update.fps;
  publish_active(window, context, *drafts);
}

// The group id alone is not enough for a match: the draft must also still have the display id the
// result was made for. A failed start keeps the requested port in the draft, with run state 3 and
// the error flag.
void apply_sunshine(QuickAccessWindow& window, const UiContext& context,
                    const Status::Sunshine& update) {
  std::size_t position = 0;
  {
    auto drafts = lock_group_drafts(context.shared);
    // A result for an instance started before the group was reconfigured matches no draft.
    const auto found = std::ranges::find_if(*drafts, [&](const GroupDraft& d) {
      return d.id == update.group_id && d.sunshine_id == update.display_id;
    });
    if (found == drafts->end()) return;
    // Counted from 1 for the message: the draft at index 0 is "Output 1".
    position = static_cast<std::size_t>(found - drafts->begin()) + 1;
    found->instance_port = update.started.value_or(update.requested_port);
    found->in_error = !update.started;
    found->run_state = update.started ? 2 : 3;
    publish_active(window, context, *drafts);
  }
  // Only a failure goes on to the notice line, and by now the drafts' lock is released. The
  // last-error text is set as well because the timer clears just the notice.
  if (update.started) return;
  const std::uint64_t generation = ++*context.shared.notice_generation;
  const std::string text =
      "Output " + std::to_string(position) + " Sunshine: " + update.started.error();
  window.set_notice_text(text);
  window.set_last_error_text(text);
  arm_notice_expiry(context, generation);
}

// Raises the counter even for a state without a notice, so that a timer armed earlier cannot
// overwrite the texts set here. The running flag must be in the window before publish_active,
// which reads it back for the meter word.
void apply_state(QuickAccessWindow& window, const UiContext& context, const StatusState& state) {
  const UiShared& shared = context.shared;
  const std::uint64_t generation = ++*shared.notice_generation;
  window.set_status_title(state.title);
  window.set_status_detail(state.detail);
  window.set_mapping_running(state.running);
  window.set_mapping_busy(state.busy);
  window.set_mapping_error(state.error);
  window.set_notice_text(state.notice);
  if (state.title == "Reconnecting") show_flyout(context, false);
  const bool idle = !state.running && !state.busy;
  {
    auto drafts = lock_group_drafts(shared);
    // The clearing comes first because it also resets the error flag, which a notice then sets
    // again in every draft. Without a notice, a running state leaves the flags alone, so one
    // group's Sunshine failure outlives it; any other state drops them.
    for (GroupDraft& draft : *drafts) {
      if (idle) clear_runtime_status(draft);
      if (!state.notice.empty())
        draft.in_error = true;
      else if (!state.running)
        draft.in_error = false;
    }
    if (!state.notice.empty()) {
      window.set_last_error_text(state.notice);
      context.timers->start_single_shot(
          kNoticeLifetime, [handle = context.window, counter = shared.notice_generation,
                            generation] { show_idle_status(handle, counter->load(), generation); });
    }
    publish_active(window, context, *drafts);
  }
  tray_host::post_tray_status(*shared.tray_host, state.title);
  // The order of the test matters: the deferred flag is consumed only once mapping is neither
  // running nor busy, and until then it waits for a later state.
  if (!idle || !shared.reload_deferred->exchange(false)) return;
  // Consumed before the reload, so a failed reload also drops the wish to start again and no later
  // reload can pick it up.
  const bool start_again = shared.start_after_reload->exchange(false);
  if (reload_configuration(window, context) && start_again) window.invoke_start_mapping();
}

}  // namespace

// An index past the end leaves window and tray as they were. A missing measurement is shown as 0
// with `available` false, which tells it from a measured 0.
void publish_frame_rate(QuickAccessWindow& window, tray_host::TrayStatus& tray,
                        const std::vector<GroupDraft>& drafts, std::size_t active_group) {
  if (active_group >= drafts.size()) return;
  const GroupDraft& draft = drafts[active_group];
  const bool available = draft.measured_frame_rate.has_value();
  const std::uint32_t shown = std::min<std::uint32_t>(draft.measured_frame_rate.value_or(0), 999);
  // An error takes precedence: the stream-only flag is held back while the draft is in error.
  const bool stream_only = window.get_stream_only_selected() && !draft.in_error;
  window.set_frame_rate(static_cast<int>(shown));
  window.set_frame_rate_available(available);
  window.set_frame_rate_error(draft.in_error);
  window.set_frame_rate_stream_only(stream_only);
  tray_host::post_tray_status(tray, meter_state_word(shown, available, window.get_mapping_running(),
                                                     draft.in_error, stream_only));
  window.set_group_run_state(draft.run_state);
  window.set_sunshine_port(draft.instance_port.value_or(0));
  // All four must hold: a known port, a successful start (run state 2), the group reported ready,
  // and a stream-only draft.
  window.set_sunshine_ready(draft.instance_port && draft.run_state == 2 && draft.ready &&
                            draft.stream_only);
}

void show_timed_notice(QuickAccessWindow& window, const UiContext& context, std::string text) {
  const std::uint64_t generation = ++*context.shared.notice_generation;
  window.set_notice_text(text);
  arm_notice_expiry(context, generation);
}

// The first display list after a login start decides the auto-map: the saved screens are checked
// against it, the list is applied, and only then is mapping started or the problem shown.
void apply_controller_status(const UiContext& context, Status status) {
  QuickAccessWindow* window = context.window.upgrade();
  if (window == nullptr) return;
  const UiShared& shared = context.shared;
  // Set when this update consumed the pending login auto-map: what keeps it from starting.
  std::optional<std::optional<std::string>> login_problem;
  std::visit(
      [&](auto& update) {
        using T = std::decay_t<decltype(update)>;
        if constexpr (std::is_same_v<T, Status::Displays>) {
          std::vector<DisplayMetadata> displays = display_metadata_from(update.displays);
          // The check precedes apply_displays, which takes the list away and may switch a draft to
          // stream-only. Its temporary lock on the drafts ends with the statement; held any
          // longer, it would block the lock in apply_displays.
          if (shared.login_auto_map_pending->exchange(false))
            login_problem = check_saved_screens(*lock_group_drafts(shared), displays);
          apply_displays(*window, context, std::move(displays));
        } else if constexpr (std::is_same_v<T, Status::GroupReady>) {
          apply_group_ready(*window, context, update.info);
        } else if constexpr (std::is_same_v<T, Status::FrameRate>) {
          apply_frame_rate(*window, context, update);
        } else if constexpr (std::is_same_v<T, Status::Sunshine>) {
          apply_sunshine(*window, context, update);
        } else {
          const StatusState state = status_state(update);
          // A reported failure cancels a pending login auto-map.
          if (!state.notice.empty()) shared.login_auto_map_pending->store(false);
          apply_state(*window, context, state);
        }
      },
      status.value);
  // An empty outer value means no auto-map was pending; an outer value with an empty inner one
  // means every saved screen is there, so mapping starts; an inner text is the reason not to. A
  // profile that failed to load, or mapping already under way, stops both outcomes.
  if (!login_problem || window->get_config_load_failed() || window->get_mapping_running() ||
      window->get_mapping_busy())
    return;
  if (!*login_problem) {
    window->invoke_start_mapping();
    return;
  }
  // Written after the visit because apply_displays clears the notice and resets the detail. No
  // timer is armed for it here.
  window->set_notice_text(**login_problem);
  window->set_status_detail("Login mapping needs attention");
}

}  // namespace vorn::ui
