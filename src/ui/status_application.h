#pragma once

// The controller's statuses applied to the window and the drafts, the timed notice and the
// active group's frame rate. On the UI thread only. Implemented by status_application_qt.cpp;
// in the windowless build (host_window_none.cpp) there is no window to apply anything to.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/controller_status.h"
#include "tray_host/tray_status.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// A notice shown by a timed notice or a controller error is cleared this long after it came,
// unless something newer took the line.
inline constexpr core::Duration kNoticeLifetime = std::chrono::seconds(12);

// The body of the closure StatusPoster posts: nothing once the window is gone.
void apply_controller_status(const UiContext& context, controller::ControllerStatus status);

// The active group's frame rate, error and streaming-host state into the window and, as the
// meter word, to the tray host. The caller holds the group drafts.
void publish_frame_rate(quick_access::QuickAccessWindow& window, tray_host::TrayStatus& tray,
                        const std::vector<GroupDraft>& drafts, std::size_t active_group);

// Shows `text` in the notice line for kNoticeLifetime.
void show_timed_notice(quick_access::QuickAccessWindow& window, const UiContext& context,
                       std::string text);

}  // namespace vorn::ui
