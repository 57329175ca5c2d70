/*
 * Carries group settings between the list of drafts and the settings window, in both directions.
 * The project functions write one draft, its choices and the group cards into the window without
 * changing the drafts; read_group_editor goes the other way and then brings the whole list up to
 * date, because the reference display is shared by the groups. activate_group joins the two: it
 * reads the editor into the group being left, moves the active index, projects the new group and
 * reports the save result. That order matters, since the window holds the fields of one group at a
 * time.
 */
#include <algorithm>

#include "config/sizing.h"
#include "core/ascii.h"
#include "gpu_sampling/gpu_probe.h"
#include "quick_access/quick_access_window.h"
#include "ui/display_projection.h"
#include "ui/display_rows.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/group_saving.h"
#include "ui/number_text.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_projection.h"
#include "ui/status_application.h"
#include "ui/window_side.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using quick_access::StringList;

constexpr double kMmPerInch = 25.4;

// The user's own choice wins; an unset flag shows the probe's answer. value_or evaluates its
// argument first, so the probe function is called even when the flag is set.
bool effective_high_performance(const GroupDraft& draft) {
  return draft.high_performance_sampling.value_or(gpu_sampling::probe_high_performance_sampling());
}

void project_target_choices(quick_access::QuickAccessWindow& window,
                            const std::vector<DisplayMetadata>& displays,
                            const std::vector<GroupDraft>& drafts, std::size_t active_group) {
  const GroupDraft& active = drafts[active_group];
  // The reference comes from the first draft, whichever group is active. This needs a list that is
  // not empty, which project_group_rows ensures by checking active_group against its size.
  const std::string* reference_id = reference_display_id(drafts.front().reference_source);
  std::vector<DisplayMetadata> candidates;
  for (const DisplayMetadata& display : displays) {
    // A display is left out when it is the reference or the saved target of another mirroring
    // group. With displays A, B and C, A as reference and B taken by group 2, group 1 is offered
    // C. The active group's own target does not count as taken.
    bool taken = reference_id && *reference_id == display.id;
    for (std::size_t i = 0; i < drafts.size() && !taken; ++i)
      taken =
          i != active_group && !drafts[i].stream_only && drafts[i].saved_target_id == display.id;
    if (!taken) candidates.push_back(display);
  }
  StringList labels;
  StringList ids;
  for (const DisplayMetadata& display : candidates) {
    labels.push_back(display.name);
    ids.push_back(display.id);
  }
  StringList details = display_choice_details(candidates);
  // A saved target that is not among the candidates keeps a row of its own under its real id, so
  // that reading the editor back does not lose it while the display is away. Details get a
  // matching entry because the three lists are read by position.
  if (!active.stream_only && active.saved_target_id &&
      std::ranges::find(ids, *active.saved_target_id) == ids.end()) {
    labels.push_back("Unavailable");
    details.push_back("Unavailable \u00b7 Saved target screen");
    ids.push_back(*active.saved_target_id);
  }
  // This row goes in last, which the fallback below relies on, and it keeps the id list from being
  // empty, so the index is valid in every case.
  labels.push_back("Stream only");
  details.push_back("Stream only \u00b7 Create a virtual display");
  ids.emplace_back(kStreamOnlyChoiceId);
  window.set_target_choice_labels(labels);
  window.set_target_choice_details(details);
  window.set_target_choice_ids(ids);

  const std::string key =
      active.stream_only ? std::string(kStreamOnlyChoiceId) : active.saved_target_id.value_or("");
  const auto found = std::ranges::find(ids, key);
  // Without a match the first candidate is shown, or the stream-only row when there are no
  // candidates. read_group_editor stores the id at the selected row, so a fallback shown here
  // becomes the draft's target at the next read.
  int index = 0;
  if (found != ids.end())
    index = static_cast<int>(found - ids.begin());
  else if (candidates.empty())
    index = static_cast<int>(ids.size()) - 1;
  window.set_target_choice_index(index);
  window.set_stream_only_selected(ids[static_cast<std::size_t>(index)] == kStreamOnlyChoiceId);
}

void project_manual_fields(quick_access::QuickAccessWindow& window, const GroupDraft& draft) {
  const auto geometry = current_reference_geometry(draft);
  // Without a geometry the fields are cleared, so that values of the group shown before do not
  // stay behind.
  if (!geometry) {
    window.set_manual_width_text("");
    window.set_manual_height_text("");
    window.set_manual_diagonal_text("");
    window.set_manual_aspect_index(0);
    window.set_manual_orientation_index(0);
    return;
  }
  const config::PixelSize pixels = geometry->native_pixels;
  window.set_manual_width_text(std::to_string(pixels.width));
  window.set_manual_height_text(std::to_string(pixels.height));
  // Millimetres become inches with one decimal: 685.8 mm gives "27.0". The text can be less exact
  // than the geometry, as 600 mm gives "23.6", which is 599.44 mm.
  window.set_manual_diagonal_text(
      fixed_decimals(diagonal_millimetres(geometry->physical) / kMmPerInch, 1));
  // Without a stated aspect ratio the pixel counts serve as one, so 2560 by 1440 is matched as
  // 2560:1440.
  window.set_manual_aspect_index(static_cast<int>(nearest_aspect_preset(
      geometry->aspect_ratio.value_or(config::AspectRatio{pixels.width, pixels.height}))));
  window.set_manual_orientation_index(static_cast<int>(orientation_index(geometry->rotation)));
}

void project_planned_mode(quick_access::QuickAccessWindow& window,
                          const std::vector<DisplayMetadata>& displays, const GroupDraft& draft) {
  // The placeholder state for a group that has no computed mode. Missing sizing ends here without
  // an error text, while sizing that fails to compute adds its message afterwards.
  const auto unplanned = [&] {
    window.set_geometry_ready(false);
    window_side(window).geometry_planned = false;
    window.set_planned_resolution_text("3840 \u00d7 2160");
    window.set_planned_mode_text("Driver \u00b7 240 Hz");
    window.set_geometry_title("Enter display measurements");
    window.set_geometry_hint("Enter pixels, diagonal inches, and aspect ratio");
  };
  const auto request = resolve_draft_sizing(draft, displays);
  if (!request) return unplanned();
  const auto mode = config::compute_virtual_mode(*request);
  if (!mode) {
    unplanned();
    window.set_geometry_error_text(mode.error().message);
    return;
  }
  show_planned_geometry(window, *mode, true);
}

}  // namespace

void project_group_rows(quick_access::QuickAccessWindow& window, tray_host::TrayStatus& tray,
                        const std::vector<DisplayMetadata>& displays,
                        const std::vector<GroupDraft>& drafts, std::size_t active_group) {
  if (active_group >= drafts.size()) return;
  const GroupDraft& draft = drafts[active_group];
  project_target_choices(window, displays, drafts, active_group);
  window.set_high_performance_sampling_on(effective_high_performance(draft));
  window.set_full_frame_copy_on(draft.full_frame_copy);
  window.set_static_refresh_on(draft.static_refresh);
  window.set_stream_width_text(draft.stream_width_text);
  window.set_stream_height_text(draft.stream_height_text);
  window.set_stream_diagonal_text(draft.stream_diagonal_text);
  window.set_stream_refresh_text(draft.stream_refresh_text);
  window.set_stream_aspect_index(static_cast<int>(draft.stream_aspect_index));
  window.set_stream_orientation_index(static_cast<int>(draft.stream_orientation_index));
  project_manual_fields(window, draft);
  window.set_sizing_choice_index(draft.sizing_strategy);
  project_reference_choices(window, displays, drafts, draft.reference_source);
  project_planned_mode(window, displays, draft);
  // These two refreshes are given the window but no draft, so they come after the draft's fields
  // and choices have been written to it.
  refresh_reference_status(window, displays);
  refresh_stream_screen_editor(window);
  if (draft.stream_only) (void)refresh_stream_summary(window, displays);
  project_group_window(window, drafts, active_group);
  publish_frame_rate(window, tray, drafts, active_group);
}

void project_group_window(quick_access::QuickAccessWindow& window,
                          const std::vector<GroupDraft>& drafts, std::size_t active_group) {
  const std::size_t count = drafts.size();
  std::size_t first = 0;
  // Three cards at most are shown, with the active one in the middle where possible. Of five
  // groups, active index 0 gives first 0, index 2 gives min(2, 1) = 1, and index 4 gives min(2, 3)
  // = 2, so the last three stay in view. Index 0 is handled apart because 0 - 1 would wrap around.
  if (count > 3) first = std::min(count - 3, active_group == 0 ? 0 : active_group - 1);
  StringList numbers;
  StringList labels;
  quick_access::IntList indices;
  for (std::size_t p = first; p < count && p < first + 3; ++p) {
    numbers.push_back(std::to_string(p + 1));
    labels.push_back(drafts[p].diagonal_label);
    // The card number counts from 1, but the index sent with it is the position in the draft list.
    indices.push_back(static_cast<int>(p));
  }
  window.set_group_card_numbers(numbers);
  window.set_group_card_names(labels);
  window.set_group_card_indices(indices);
  window.set_active_group_index(static_cast<int>(active_group));
  window.set_group_count(static_cast<int>(count));
}

void read_group_editor(quick_access::QuickAccessWindow& window,
                       const std::vector<DisplayMetadata>& displays,
                       std::vector<GroupDraft>& drafts, std::size_t active_group) {
  if (active_group >= drafts.size()) return;
  GroupDraft& draft = drafts[active_group];
  const auto target = target_choice_id_at(window, window.get_target_choice_index());
  // A row without an id leaves the group mirroring with no target. Choosing stream only drops the
  // saved target.
  draft.stream_only = target == kStreamOnlyChoiceId;
  draft.saved_target_id = draft.stream_only ? std::nullopt : target;

  const bool high_performance = window.get_high_performance_sampling_on();
  // An unset flag stays unset until the switch leaves the probe's answer.
  if (high_performance != effective_high_performance(draft))
    draft.high_performance_sampling = high_performance;
  draft.full_frame_copy = window.get_full_frame_copy_on();
  draft.static_refresh = window.get_static_refresh_on();

  const auto source = selected_reference_source(window);
  const auto current = current_reference_geometry(draft);
  std::optional<config::DisplayGeometry> geometry;
  // While the manual page is not open, a manual reference keeps its stored geometry and is not
  // read back from fields that hold a rounded diagonal.
  if (is_manual_reference(source) && is_manual_reference(draft.reference_source) &&
      window.get_active_page() != QuickAccessPage::ManualReference) {
    geometry = current;
  } else {
    // The editor can fail or succeed without a geometry. In both cases an unchanged source keeps
    // its current geometry, while a new source is left without one, so the old display's
    // measurements are not attached to it.
    auto edited = reference_geometry_from_editor(window, displays);
    if (edited && *edited)
      geometry = std::move(*edited);
    else if (source == draft.reference_source)
      geometry = current;
  }

  const int strategy = window.get_sizing_choice_index();
  // An index outside 0 to 2, such as -1, leaves the strategy as it was. Existing sizing holds its
  // own copy, which has to follow the draft's.
  if (strategy >= 0 && strategy <= 2) {
    draft.sizing_strategy = static_cast<std::uint8_t>(strategy);
    if (draft.sizing) draft.sizing->strategy = static_cast<config::SizingStrategy>(strategy);
  }
  draft.stream_width_text = window.get_stream_width_text();
  draft.stream_height_text = window.get_stream_height_text();
  draft.stream_diagonal_text = window.get_stream_diagonal_text();
  draft.stream_refresh_text = window.get_stream_refresh_text();
  draft.stream_aspect_index = static_cast<std::uint32_t>(window.get_stream_aspect_index());
  draft.stream_orientation_index =
      static_cast<std::uint32_t>(window.get_stream_orientation_index());

  // The reference is applied first because sizing is rebuilt from the drafts, and the labels
  // follow once targets and reference are settled.
  apply_shared_reference(drafts, source, geometry);
  rebuild_draft_sizing(drafts, displays);
  for (GroupDraft& each : drafts) each.diagonal_label = target_diagonal_label(each, displays);
}

void activate_group(quick_access::QuickAccessWindow& window, const UiContext& context, int index) {
  if (index < 0) return;
  const UiShared& shared = context.shared;
  // Both locks are held until the return, displays before drafts, so that reading, switching and
  // projecting work on one state. The active index is locked for single statements only.
  const auto displays = lock_display_metadata(shared);
  const auto drafts = lock_group_drafts(shared);
  const auto next = static_cast<std::size_t>(index);
  if (next >= drafts->size()) return;
  const std::size_t previous = *lock_active_group(shared);
  // This has to run before the index moves: going from group 0 to group 2, the window still holds
  // the fields of group 0.
  read_group_editor(window, *displays, *drafts, previous);
  *lock_active_group(shared) = next;
  project_group_rows(window, *shared.tray_host, *displays, *drafts, next);
  (void)report_save_result(window, context, *drafts, next);
}

void project_profile_rows(quick_access::QuickAccessWindow& window,
                          const config::ConfigProfiles& profiles) {
  StringList ids;
  std::string active_name = profiles.active_profile;
  for (const config::ConfigProfile& profile : profiles.profiles) {
    ids.push_back(profile.id);
    // The match ignores ASCII case, and the stored spelling is the one shown: an active "Work"
    // appears as "work" if the row is spelled so. Without a match the active name is kept as
    // given.
    if (core::ascii_equal_ignoring_case(profile.id, profiles.active_profile))
      active_name = profile.id;
  }
  window.set_profile_rows(ids);
  window.set_active_profile_name(active_name);
  window.set_max_profiles(3);
}

}  // namespace vorn::ui
