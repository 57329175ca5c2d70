#pragma once

// The group drafts in the window: the active draft projected into the editor properties and the
// group cards, and the editor read back into the draft. On the UI thread only, with the callers
// holding the table locks (display metadata, then group drafts, then the active group).

#include <cstddef>
#include <vector>

#include "config/profile_store.h"
#include "tray_host/tray_status.h"
#include "ui/ui_context.h"
#include "ui/ui_shared.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// Writes the active draft and the displays into the window, and its frame rate to the tray
// host too; nothing for an index past the drafts.
void project_group_rows(quick_access::QuickAccessWindow& window, tray_host::TrayStatus& tray,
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

// Makes the group at `index` the one being edited and saves the drafts; a negative or unknown
// index changes nothing.
void activate_group(quick_access::QuickAccessWindow& window, const UiContext& context, int index);

// The stored profiles' ids, the active one's name and the profile limit.
void project_profile_rows(quick_access::QuickAccessWindow& window,
                          const config::ConfigProfiles& profiles);

}  // namespace vorn::ui
