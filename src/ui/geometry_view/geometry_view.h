#pragma once

// The geometry editors as the window shows them: suggestions, the reference readiness, the
// sizing request the editor describes, the planned mode and the stream-only summary. On the UI
// thread only; nothing here changes the drafts.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "config/geometry.h"
#include "config/sizing.h"
#include "ui/ui_shared.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

using quick_access::QuickAccessWindow;

// The id of that row of `target_choice_ids`; none for a negative index or a missing row.
std::optional<std::string> target_choice_id_at(QuickAccessWindow& window, int index);

// Shows a computed mode as the geometry summary and, when `planned`, as the planned mode.
void show_planned_geometry(QuickAccessWindow& window, const config::CalculatedVirtualMode& mode,
                           bool planned);
void recalculate_geometry(QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays);
void refresh_manual_reference_editor(QuickAccessWindow& window,
                                     const std::vector<DisplayMetadata>& displays);
void refresh_stream_screen_editor(QuickAccessWindow& window);
// `manual_reference_selected`, and whether target and reference can be measured.
void refresh_reference_status(QuickAccessWindow& window,
                              const std::vector<DisplayMetadata>& displays);

// None while the reference is incomplete.
std::expected<std::optional<config::SizingRequest>, std::string> build_editor_sizing_request(
    QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays);
std::expected<config::DisplayGeometry, std::string> target_geometry_from_selection(
    QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays);
std::expected<std::optional<config::DisplayGeometry>, std::string> reference_geometry_from_editor(
    QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays);
// The chosen reference display's position in `displays`; none for manual, for no choice and
// for the chosen target.
std::optional<std::size_t> find_reference_display(QuickAccessWindow& window,
                                                  const std::vector<DisplayMetadata>& displays);

// The stream-only screen's mode into the summary and the planned mode; false with the problem
// in `stream_error_text`.
bool refresh_stream_summary(QuickAccessWindow& window,
                            const std::vector<DisplayMetadata>& displays);

// Stores the typed diagonal and aspect choice in that display row and recomputes it in place.
void update_display_override_row(QuickAccessWindow& window,
                                 const std::vector<DisplayMetadata>& displays, int row,
                                 const std::string& diagonal_text, int aspect_index);
// Stores the typed refresh rate in that display row and recomputes it in place.
void update_display_refresh_row(QuickAccessWindow& window,
                                const std::vector<DisplayMetadata>& displays, int row,
                                const std::string& refresh_text);

}  // namespace vorn::ui
