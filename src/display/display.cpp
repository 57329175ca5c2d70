#include "display/display.h"

#include <charconv>
#include <cmath>

#include "core/ascii.h"
#include "core/debug_text.h"

namespace vorn::display {
namespace {

std::string debug_millimetres(const std::optional<double>& value) {
  if (!value) return "None";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value).ptr;
  std::string text(buffer, end);
  // A float's debug form always shows its fraction.
  if (text.find_first_of(".eE") == std::string::npos && std::isfinite(*value)) text += ".0";
  return core::debug_wrapper("Some", text);
}

std::string debug_u32(const std::optional<std::uint32_t>& value) {
  return core::debug_optional(value ? std::optional<std::uint64_t>(*value) : std::nullopt);
}

}  // namespace

std::string Display::to_debug() const {
  const std::string rect_text = core::DebugRecord("RECT")
                                    .field("left", std::to_string(rect.left))
                                    .field("top", std::to_string(rect.top))
                                    .field("right", std::to_string(rect.right))
                                    .field("bottom", std::to_string(rect.bottom))
                                    .finish();
  return core::DebugRecord("Display")
      .field("id", core::debug_quote(id))
      .field("connector_index", std::to_string(connector_index))
      .field("sunshine_id", sunshine_id
                                ? core::debug_wrapper("Some", core::debug_quote(*sunshine_id))
                                : std::string("None"))
      .field("name", core::debug_quote(name))
      .field("device_name", core::debug_quote(device_name))
      .field("rect", rect_text)
      .field("native_width", std::to_string(native_width))
      .field("native_height", std::to_string(native_height))
      .field("physical_width_mm", debug_millimetres(physical_width_mm))
      .field("physical_height_mm", debug_millimetres(physical_height_mm))
      .field("preferred_refresh_millihz", debug_u32(preferred_refresh_millihz))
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
  for (const Display& row : displays) {
    if (!core::ascii_equal_ignoring_case(row.id, id)) continue;
    match = &row;
    ++matches;
  }
  if (matches == 0) return std::unexpected("active display id not found: " + std::string(id));
  if (matches > 1) return std::unexpected("display id is ambiguous: " + std::string(id));
  if (match->virtual_display)
    return std::unexpected("the physical output cannot be the VORN virtual display");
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
  for (Display& row : displays)
    if (row.virtual_display && row.connector_index == connector_index) return std::move(row);
  return std::nullopt;
}

DisplayList physical_displays(DisplayList displays) {
  std::erase_if(displays, [](const Display& row) { return row.virtual_display; });
  return displays;
}

}  // namespace vorn::display
