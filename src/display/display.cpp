/*
 * Holds the debug texts of display rows and read errors, and the searches and filters over a list
 * of rows that was read earlier. Nothing here asks Windows again, so an answer is only as fresh as
 * the list passed in. resolve_physical_display borrows its list and returns a copy of the row; the
 * other list functions take theirs by value and may move from it or shrink it.
 */
#include "display/display.h"

#include "core/ascii.h"
#include "core/debug_text.h"

namespace vorn::display {

std::string Display::to_debug() const {
  return core::DebugRecord("Display")
      .field("id", core::debug_quote(id))
      .field("connector_index", std::to_string(connector_index))
      .field("sunshine_id", core::debug_optional(sunshine_id, core::debug_quote))
      .field("name", core::debug_quote(name))
      .field("device_name", core::debug_quote(device_name))
      .field("rect", core::debug_rect(rect.left, rect.top, rect.right, rect.bottom))
      .field("native_width", std::to_string(native_width))
      .field("native_height", std::to_string(native_height))
      .field("physical_width_mm", core::debug_optional(physical_width_mm, core::debug_float))
      .field("physical_height_mm", core::debug_optional(physical_height_mm, core::debug_float))
      .field("preferred_refresh_millihz", core::debug_optional(preferred_refresh_millihz))
      .field("rotation", core::rotation_debug_name(rotation))
      .field("refresh_numerator", std::to_string(refresh_numerator))
      .field("refresh_denominator", std::to_string(refresh_denominator))
      .field("primary", core::debug_bool(primary))
      .field("virtual_display", core::debug_bool(virtual_display))
      .finish();
}

std::string DisplayReadError::to_debug() const {
  return core::debug_wrapper(kind_ == Kind::IdentityPending ? "IdentityPending" : "Failure",
                             core::debug_quote(message_));
}

std::expected<Display, std::string> resolve_physical_display(const DisplayList& displays,
                                                             std::string_view id) {
  const Display* match = nullptr;
  int matches = 0;
  // Runs through the whole list instead of stopping at the first hit, since a second row with the
  // same id must be reported as ambiguous rather than silently passed over.
  for (const Display& row : displays) {
    if (!core::ascii_equal_ignoring_case(row.id, id)) continue;
    match = &row;
    ++matches;
  }
  if (matches == 0) return std::unexpected("active display id not found: " + std::string(id));
  if (matches > 1) return std::unexpected("display id is ambiguous: " + std::string(id));
  if (match->virtual_display)
    return std::unexpected("the physical output cannot be the VORN virtual display");
  // Two rows with one GDI device name show the same source, so a choice by that name could not
  // tell them apart. Comparing addresses leaves out the matched row itself, which would otherwise
  // always equal its own name.
  for (const Display& row : displays) {
    if (&row != match && core::ascii_equal_ignoring_case(row.device_name, match->device_name))
      return std::unexpected("cloned outputs sharing one GDI display name are not supported");
  }
  return *match;
}

std::vector<Rect> desktop_rects(DisplayList displays) {
  std::vector<Rect> rects;
  rects.reserve(displays.size());
  for (const Display& row : displays) rects.push_back(row.rect);
  return rects;
}

std::optional<Display> find_virtual_display(DisplayList displays, std::uint32_t connector_index) {
  // The list is this function's own copy, so the row can be moved out; the first match wins.
  for (Display& row : displays)
    if (row.virtual_display && row.connector_index == connector_index) return std::move(row);
  return std::nullopt;
}

DisplayList physical_displays(DisplayList displays) {
  std::erase_if(displays, [](const Display& row) { return row.virtual_display; });
  return displays;
}

}  // namespace vorn::display
