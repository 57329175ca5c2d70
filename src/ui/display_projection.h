#pragma once

// The window's display choices and display rows: the reference drop-down and the displays page.
// On the UI thread only.

#include <optional>
#include <vector>

#include "config/group_config.h"
#include "ui/ui_shared.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// Rebuilds the reference choices: the displays that are neither the chosen target nor another
// group's target, an "Unavailable" row for a saved display that is not among them, and "Manual"
// past the ids.
void project_reference_choices(quick_access::QuickAccessWindow& window,
                               const std::vector<DisplayMetadata>& displays,
                               const std::vector<GroupDraft>& drafts,
                               const std::optional<config::ReferenceSource>& source);

// The chosen reference choice: a display id, manual, or none.
std::optional<config::ReferenceSource> selected_reference_source(
    quick_access::QuickAccessWindow& window);

// Replaces the display rows; with `keep_edits` the typed fields of rows of the same display stay.
void build_display_override_rows(quick_access::QuickAccessWindow& window,
                                 const std::vector<DisplayMetadata>& displays, bool keep_edits);

// Whether the page may be saved, into `displays_valid`; clears a save error unless the override
// file's warning is shown.
void update_display_save_state(quick_access::QuickAccessWindow& window);

}  // namespace vorn::ui
