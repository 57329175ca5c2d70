#pragma once

// The sizing requests of the group drafts, built from the current displays, and the size
// override a display row describes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/geometry.h"
#include "ui/ui_shared.h"

namespace vorn::ui {

// The display's geometry: its native pixels, its effective width and height, its rotation; none
// unless both sizes are known.
std::optional<config::DisplayGeometry> display_geometry(const DisplayMetadata& display);

// "Target" or "Reference" followed by the tail that asks for a size.
std::string physical_size_unavailable(std::string_view subject);

// The draft's request from the displays (ids compared byte for byte), or what prevents it.
std::expected<config::SizingRequest, std::string> resolve_draft_sizing(
    const GroupDraft& draft, const std::vector<DisplayMetadata>& displays);

// The first draft's reference display, when connected with a size, becomes the shared
// reference; then the drafts' requests are rebuilt.
void resolve_drafts_against_displays(std::vector<GroupDraft>& drafts,
                                     const std::vector<DisplayMetadata>& displays);

// Every draft whose request can be built takes it; the others keep theirs.
void rebuild_draft_sizing(std::vector<GroupDraft>& drafts,
                          const std::vector<DisplayMetadata>& displays);

struct SizeOverride {
  double diagonal_inches = 0;
  std::optional<config::AspectRatio> aspect_ratio;  // unset: the native shape
  bool operator==(const SizeOverride&) const = default;
};

// A display row's diagonal text and aspect choice (0 native, 1 to 6 the presets): none for an
// empty diagonal.
std::expected<std::optional<SizeOverride>, std::string> parse_display_size_override(
    std::uint32_t native_width, std::uint32_t native_height, std::string_view diagonal_text,
    int aspect_index);

}  // namespace vorn::ui
