#pragma once

// The plain-value rules of applying the controller's statuses: the display list as the UI keeps
// it, the controller state as the window shows it, the streaming-host id check, the meter word
// and the checks of the saved screens and the group plans.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controller_status.h"
#include "display/display.h"
#include "ui/ui_shared.h"

namespace vorn::ui {

// Every physical display in enumeration order, with no override applied yet.
std::vector<DisplayMetadata> display_metadata_from(const display::DisplayList& displays);

// numerator × 1000 / denominator (0 counted as 1), in 64 bits and held at the 32-bit maximum:
// refresh ratios taken from a pixel clock overflow 32 bits once multiplied.
std::uint32_t current_refresh_millihz(std::uint32_t numerator, std::uint32_t denominator);

// A controller state as the status line shows it.
struct StatusState {
  std::string title;   // the state label: "Starting" … "Stopped"
  std::string detail;  // the summary's headline
  std::string notice;  // empty when none
  bool running = false;
  bool busy = false;
  bool error = false;  // a restart can retry the failed groups
};

StatusState status_state(const controller::ControllerStatus::Summary& summary);

// "{" 8-4-4-4-12 hexadecimal digits "}", 38 characters.
bool well_formed_sunshine_id(std::string_view id);

// The taskbar meter's word: the rate in bits 0-31 and one flag byte each at bits 32 (measured),
// 40 (running), 48 (in error) and 56 (stream-only).
std::uint64_t meter_state_word(std::uint32_t shown_rate, bool available, bool running,
                               bool in_error, bool stream_only);

// The live status of a draft: cleared when mapping ends, carried over by a reload.
void clear_runtime_status(GroupDraft& draft);
void copy_runtime_status(const GroupDraft& from, GroupDraft& to);

// The first saved target or reference screen missing from `displays` (ids byte for byte), or a
// reference that is also a target; none when every saved screen is there.
std::optional<std::string> check_saved_screens(const std::vector<GroupDraft>& drafts,
                                               const std::vector<DisplayMetadata>& displays);

// The first reason the drafts cannot be started: a saved screen, else a group whose sizing or
// virtual mode fails.
std::optional<std::string> check_group_plans(const std::vector<GroupDraft>& drafts,
                                             const std::vector<DisplayMetadata>& displays);

}  // namespace vorn::ui
