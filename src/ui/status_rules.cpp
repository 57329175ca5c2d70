/*
 * Works out, from plain values and without window or locks, what the status handlers show and
 * whether the drafts can start. Display records and summaries are converted into the UI's own
 * structs, and the live fields of a draft are cleared or copied as one set. The two checks build
 * on each other: check_group_plans runs check_saved_screens first and tries sizing only when every
 * saved screen is present. Both stop at the first problem and return its message.
 */
#include "ui/status_rules.h"

#include <algorithm>
#include <limits>

#include "config/sizing.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/projection/group_drafts.h"

namespace vorn::ui {
namespace {

bool has_display(const std::vector<DisplayMetadata>& displays, const std::string& id) {
  return std::ranges::any_of(displays, [&](const DisplayMetadata& d) { return d.id == id; });
}

// Compares plain ranges, so the locale has no say and a negative char is simply refused.
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string group_text(std::size_t position, std::string_view tail) {
  return "Group " + std::to_string(position) + ": " + std::string(tail);
}

}  // namespace

// The division rounds down: 60000/1001 gives 59940. A ratio of 148500000/2475000 passes through
// 148500000000, far beyond 32 bits, and still gives 60000.
std::uint32_t current_refresh_millihz(std::uint32_t numerator, std::uint32_t denominator) {
  const std::uint64_t millihz =
      std::uint64_t{numerator} * 1000 / std::uint64_t{denominator == 0 ? 1u : denominator};
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(millihz, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<DisplayMetadata> display_metadata_from(const display::DisplayList& displays) {
  std::vector<DisplayMetadata> list;
  for (const display::Display& display : displays) {
    if (display.virtual_display) continue;
    // Widened before subtracting, so edges far apart cannot overflow. A display left of the origin
    // works too: left -1920 and right 0 give 1920.
    const std::int64_t width = std::int64_t{display.rect.right} - display.rect.left;
    const std::int64_t height = std::int64_t{display.rect.bottom} - display.rect.top;
    // The effective size starts equal to the reported one; apply_displays lays the overrides over
    // it later. The label shows the size of the desktop rectangle, not the native one.
    list.push_back(DisplayMetadata{
        .edid_width_mm = display.physical_width_mm,
        .edid_height_mm = display.physical_height_mm,
        .width_mm = display.physical_width_mm,
        .height_mm = display.physical_height_mm,
        .override_diagonal_inches = std::nullopt,
        .id = display.id,
        .name = display.name,
        .label = display.name + " \u00b7 " + std::to_string(width) + "\u00d7" +
                 std::to_string(height) + (display.primary ? " \u00b7 Primary" : ""),
        .edid_refresh_millihz = display.preferred_refresh_millihz,
        .override_refresh_millihz = std::nullopt,
        .override_aspect = std::nullopt,
        .native_width = display.native_width,
        .native_height = display.native_height,
        .current_refresh_millihz =
            current_refresh_millihz(display.refresh_numerator, display.refresh_denominator),
        .rotation = display.rotation,
    });
  }
  return list;
}

// The names shift by one: the summary's title becomes the detail and its detail the notice.
// apply_state treats an empty notice as no failure and compares the title with "Reconnecting", so
// the label's exact text matters.
StatusState status_state(const controller::ControllerStatus::Summary& summary) {
  return StatusState{
      .title = std::string(controller::run_state_label(summary.state)),
      .detail = summary.title,
      .notice = summary.detail,
      .running = summary.running,
      .busy = summary.busy,
      .error = summary.restart_available,
  };
}

bool well_formed_sunshine_id(std::string_view id) {
  // The length is tested first, so front() and back() are never called on an empty view.
  if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
  for (std::size_t i = 1; i + 1 < id.size(); ++i) {
    // With the brace at 0, eight digits fill 1 to 8 and the first dash is at 9; groups of four put
    // the others at 14, 19 and 24, leaving 25 to 36 for the last twelve.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? id[i] != '-' : !is_hex_digit(id[i])) return false;
  }
  return true;
}

std::uint64_t meter_state_word(std::uint32_t shown_rate, bool available, bool running,
                               bool in_error, bool stream_only) {
  // Each flag is widened before its shift, since shifting a narrower integer this far is
  // undefined. A measured 60 while running, without error or stream-only, gives
  // 0x000001010000003C.
  return std::uint64_t{shown_rate} | std::uint64_t{available} << 32 | std::uint64_t{running} << 40 |
         std::uint64_t{in_error} << 48 | std::uint64_t{stream_only} << 56;
}

// Resets the same six fields that copy_runtime_status carries over; a new live field belongs in
// both. The saved settings stay untouched.
void clear_runtime_status(GroupDraft& draft) {
  draft.sunshine_id.reset();
  draft.measured_frame_rate.reset();
  draft.instance_port.reset();
  draft.ready = false;
  draft.in_error = false;
  draft.run_state = 0;
}

void copy_runtime_status(const GroupDraft& from, GroupDraft& to) {
  to.sunshine_id = from.sunshine_id;
  to.measured_frame_rate = from.measured_frame_rate;
  to.instance_port = from.instance_port;
  to.ready = from.ready;
  to.in_error = from.in_error;
  to.run_state = from.run_state;
}

std::optional<std::string> check_saved_screens(const std::vector<GroupDraft>& drafts,
                                               const std::vector<DisplayMetadata>& displays) {
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const GroupDraft& draft = drafts[i];
    const std::size_t n = i + 1;
    // A stream-only group needs no target, but its reference is still checked below.
    if (!draft.stream_only &&
        (!draft.saved_target_id || !has_display(displays, *draft.saved_target_id)))
      return group_text(n, "saved target screen is unavailable");
    const std::string* reference = reference_display_id(draft.reference_source);
    if (reference == nullptr) continue;
    if (!has_display(displays, *reference))
      return group_text(n, "saved reference screen is unavailable");
    // Looks through every group, not just this one, so the message names no number. With targets A
    // and B and reference B, the clash is already found on group 1's turn.
    if (std::ranges::any_of(drafts, [&](const GroupDraft& other) {
          return !other.stream_only && other.saved_target_id == *reference;
        }))
      return "The reference screen is also selected as an output target";
  }
  return std::nullopt;
}

std::optional<std::string> check_group_plans(const std::vector<GroupDraft>& drafts,
                                             const std::vector<DisplayMetadata>& displays) {
  if (auto problem = check_saved_screens(drafts, displays)) return problem;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    auto request = resolve_draft_sizing(drafts[i], displays);
    if (!request) return group_text(i + 1, request.error());
    // Only success counts here; the computed mode itself is dropped.
    auto mode = config::compute_virtual_mode(*request);
    if (!mode) return group_text(i + 1, mode.error().message);
  }
  return std::nullopt;
}

}  // namespace vorn::ui
