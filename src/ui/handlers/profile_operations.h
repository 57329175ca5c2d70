#pragma once

// The four profile operations of the window: each runs the store call and reads the store back
// on a detached worker thread of its own, and applies the result on the UI thread. Saves and
// operations share the pending indicator, so at most one runs from one window.

#include <string>
#include <variant>

#include "ui/controller_link.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

struct CreateProfile {
  std::string name;
};
struct SwitchProfile {
  std::string profile_id;
};
struct DeleteProfile {
  std::string profile_id;
};
struct RenameProfile {
  std::string profile_id;
  std::string name;
};
using ProfileOperation = std::variant<CreateProfile, SwitchProfile, DeleteProfile, RenameProfile>;

// Starts the operation on its worker, on the UI thread while the window exists and nothing is
// pending; otherwise the request is dropped and the window left alone.
void spawn_profile_operation(const UiContext& context, const ControllerLink& controller,
                             ProfileOperation operation);

// The active profile changed: reloads now, or, while mapping runs or is busy, stops it, reloads
// once the controller reports idle and starts again with the new groups.
void apply_profile_change(quick_access::QuickAccessWindow& window, const UiContext& context,
                          const ControllerLink& controller);

}  // namespace vorn::ui
