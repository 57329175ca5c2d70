#pragma once

// The rows of the displays page: one per display, with what it reports and what the user typed,
// and the overrides the rows give when saved.

#include <expected>
#include <string>
#include <vector>

#include "config/display_overrides.h"
#include "quick_access/contract.h"
#include "ui/ui_shared.h"

namespace vorn::ui {

using quick_access::DisplayOverrideRowData;

// The display's row; the typed fields come from `edit` when given, else from its overrides.
DisplayOverrideRowData make_display_row(const DisplayMetadata& display,
                                        const DisplayOverrideRowData* edit);

// Recomputes the row's size preview and problem from its typed fields.
void refresh_display_row(DisplayOverrideRowData& row, const DisplayMetadata& display);

// One row per display in list order; with `kept`, rows of the same display id keep their typed
// fields.
std::vector<DisplayOverrideRowData> display_rows_for(
    const std::vector<DisplayMetadata>& displays, const std::vector<DisplayOverrideRowData>* kept);

// The page may be saved: the override file was usable, there are rows and none has a problem.
bool display_rows_savable(const std::vector<DisplayOverrideRowData>& rows, bool load_failed);

// `current` with every connected display's entries replaced by what its row says; entries of
// other displays stay.
std::expected<config::DisplayOverrides, std::string> build_display_overrides(
    const config::DisplayOverrides& current, const std::vector<DisplayMetadata>& displays,
    const std::vector<DisplayOverrideRowData>& rows);

}  // namespace vorn::ui
