#pragma once

// The handlers that change which mapping group is edited and how many there are. Each saves the
// drafts once it changed them.

#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// select_group, step_group, add_group and remove_group.
void install_group_list_callbacks(quick_access::QuickAccessWindow& window,
                                  const UiContext& context);

}  // namespace vorn::ui
