/*
 * Carries display choices and display rows to and from the window. The reference drop-down is held
 * as parallel lists, with labels and details in the window and ids in its side data. "Manual" has
 * a label and details but no id, so its index equals the number of ids, and
 * selected_reference_source depends on that when it reads the choice back. Changing the display
 * rows also renews the state that decides whether the page can be saved.
 */
#include <algorithm>

#include "core/ascii.h"
#include "quick_access/quick_access_window.h"
#include "ui/display_override_rows.h"
#include "ui/display_projection.h"
#include "ui/display_rows.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/projection/group_drafts.h"
#include "ui/window_side.h"

namespace vorn::ui {
namespace {

bool same_display(std::string_view a, std::string_view b) {
  return core::ascii_equal_ignoring_case(a, b);
}

}  // namespace

void project_reference_choices(quick_access::QuickAccessWindow& window,
                               const std::vector<DisplayMetadata>& displays,
                               const std::vector<GroupDraft>& drafts,
                               const std::optional<config::ReferenceSource>& source) {
  // Read from the window, so the target choices and their index must be up to date before this
  // runs.
  const auto chosen_target = target_choice_id_at(window, window.get_target_choice_index());
  std::vector<DisplayMetadata> candidates;
  for (const DisplayMetadata& display : displays) {
    if (chosen_target && same_display(*chosen_target, display.id)) continue;
    // Stream-only drafts and drafts with no saved target rule out no display.
    const bool targeted = std::ranges::any_of(drafts, [&](const GroupDraft& draft) {
      return !draft.stream_only && draft.saved_target_id &&
             same_display(*draft.saved_target_id, display.id);
    });
    if (!targeted) candidates.push_back(display);
  }
  std::vector<std::string> ids;
  quick_access::StringList labels;
  for (const DisplayMetadata& display : candidates) {
    ids.push_back(display.id);
    labels.push_back(display.name);
  }
  quick_access::StringList details = display_choice_details(candidates);

  // With no saved source the first candidate is chosen, or "Manual" when there are no candidates.
  int index = 0;
  if (is_manual_reference(source)) {
    // One past the last id: with three candidates at 0 to 2, "Manual" is at 3.
    index = static_cast<int>(ids.size());
  } else if (const std::string* id = reference_display_id(source)) {
    const auto found = std::ranges::find_if(
        ids, [&](const std::string& candidate) { return same_display(candidate, *id); });
    if (found != ids.end()) {
      index = static_cast<int>(found - ids.begin());
    } else {
      // All three lists grow together to stay aligned. With two candidates the saved display takes
      // index 2 and "Manual" moves to 3, so the saved choice stays selected while its screen is
      // not offered.
      labels.push_back("Unavailable");
      details.push_back("Unavailable \u00b7 Saved reference screen");
      ids.push_back(*id);
      index = static_cast<int>(ids.size()) - 1;
    }
  }
  labels.push_back("Manual");
  details.push_back("Manual \u00b7 Enter display geometry");

  window_side(window).reference_choice_ids = std::move(ids);
  window.set_reference_choice_labels(labels);
  window.set_reference_choice_details(details);
  // Set after the lists, because the index counts rows in the new ones.
  window.set_reference_choice_index(index);
}

std::optional<config::ReferenceSource> selected_reference_source(
    quick_access::QuickAccessWindow& window) {
  const std::vector<std::string>& ids = window_side(window).reference_choice_ids;
  const int index = window.get_reference_choice_index();
  const auto count = static_cast<int>(ids.size());
  // The extra details row proves that the lists were filled. Before that, index 0 with no ids
  // would equal the count and pass for "Manual"; here it gives no choice.
  if (index == count && window.get_reference_choice_details().size() == ids.size() + 1)
    return config::ReferenceSource{config::ReferenceSource::Manual{}};
  // The lower bound turns a negative index into no choice instead of an out-of-range read.
  if (index >= 0 && index < count)
    return config::ReferenceSource{
        config::ReferenceSource::Display{ids[static_cast<std::size_t>(index)]}};
  return std::nullopt;
}

void build_display_override_rows(quick_access::QuickAccessWindow& window,
                                 const std::vector<DisplayMetadata>& displays, bool keep_edits) {
  // Holds its own copy of the rows, so the typed text outlasts the replacement of the window's
  // rows below.
  std::optional<quick_access::DisplayOverrideRows> kept;
  if (keep_edits) kept = window.get_display_override_rows();
  window.set_display_override_rows(display_rows_for(displays, kept ? &*kept : nullptr));
  update_display_save_state(window);
}

void update_display_save_state(quick_access::QuickAccessWindow& window) {
  const bool load_failed = window.get_displays_load_failed();
  window.set_displays_valid(display_rows_savable(window.get_display_override_rows(), load_failed));
  // After a failed load the error text stays, so the warning about the override file is not wiped
  // by an edit.
  if (!load_failed) window.set_displays_error("");
}

}  // namespace vorn::ui
