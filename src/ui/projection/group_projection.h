#pragma once

// The group drafts in the window: the active draft projected into the editor properties and the
// group cards, and the editor read back into the draft. On the UI thread only, with the callers
// holding the table locks (display metadata, then group drafts, then the active group).

#include <cstddef>
#include <vector>

#include "config/profile_store.h"
#include "ui/ui_shared.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// Writes the active draft and the displays into the window; nothing for an index past the
// drafts.
void project_group_rows(quick_access::QuickAccessWindow& window,
                        const std::vector<DisplayMetadata>& displays,
                        const std::vector<GroupDraft>& drafts, std::size_t active_group);

// The group cards (at most three, the active one in the middle where it can be), the active
// index and the count.
void project_group_window(quick_access::QuickAccessWindow& window,
                          const std::vector<GroupDraft>& drafts, std::size_t active_group);

// Copies the editor into the active draft and rebuilds every draft's request and label.
void read_group_editor(quick_access::QuickAccessWindow& window,
                       const std::vector<DisplayMetadata>& displays,
                       std::vector<GroupDraft>& drafts, std::size_t active_group);

// Makes the group at `index` the one being edited; a negative or unknown index changes nothing.
void activate_group(quick_access::QuickAccessWindow& window, const UiShared& shared, int index);

// The stored profiles' ids, the active one's name and the profile limit.
void project_profile_rows(quick_access::QuickAccessWindow& window,
                          const config::ConfigProfiles& profiles);

}  // namespace vorn::ui
