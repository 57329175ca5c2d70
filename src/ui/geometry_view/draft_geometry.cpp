/*
 * Turns the editor's group drafts and the known displays into sizing requests.
 * resolve_draft_sizing settles the target, then the reference, then the refresh rate, and returns
 * the first failure as a message. rebuild_draft_sizing stores the request in each draft that
 * resolves, and resolve_drafts_against_displays does so after renewing the shared reference from
 * the display it names. parse_display_size_override stands apart and checks the typed diagonal and
 * the aspect choice of a size override.
 */
#include "ui/geometry_view/draft_geometry.h"

#include <algorithm>

#include "config/text_rules.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_validation.h"

namespace vorn::ui {
namespace {

constexpr double kMmPerInch = 25.4;

// Matches the id exactly, case included. The pointer leads into `displays` and holds only while
// that vector is unchanged.
const DisplayMetadata* find_display(const std::vector<DisplayMetadata>& displays,
                                    std::string_view id) {
  const auto found = std::ranges::find(displays, id, &DisplayMetadata::id);
  return found == displays.end() ? nullptr : &*found;
}

struct Target {
  config::DisplayGeometry geometry;
  const DisplayMetadata* display = nullptr;  // the mirror target
};

std::expected<Target, std::string> target_of(const GroupDraft& draft,
                                             const std::vector<DisplayMetadata>& displays) {
  if (!draft.stream_only) {
    // A draft without a saved target and one whose display is not in the list end with the same
    // message.
    const DisplayMetadata* display =
        draft.saved_target_id ? find_display(displays, *draft.saved_target_id) : nullptr;
    if (!display) return std::unexpected("Target screen is unavailable");
    auto geometry = display_geometry(*display);
    if (!geometry) return std::unexpected(physical_size_unavailable("Target"));
    return Target{*geometry, display};
  }
  // Here the index counts the presets from 0, unlike in parse_display_size_override, where 0
  // stands for the native shape.
  if (draft.stream_aspect_index >= kAspectPresets.size())
    return std::unexpected("Choose a supported aspect ratio");
  if (draft.stream_orientation_index > 3)
    return std::unexpected("Choose a supported display orientation");
  // Only the geometry counts here: the refresh is read on its own below.
  auto screen = parse_stream_screen(draft.stream_width_text, draft.stream_height_text,
                                    draft.stream_diagonal_text, "60", draft.stream_aspect_index,
                                    draft.stream_orientation_index);
  if (!screen) return std::unexpected(std::move(screen.error()));
  // The parsed screen may come without a diagonal, but the physical size below cannot be given
  // without one.
  if (!screen->diagonal_inches) return std::unexpected("Enter a valid diagonal in inches");
  Target target;
  target.geometry.native_pixels = {screen->width, screen->height};
  // A diagonal of 27 inches is stored as 685.8 mm.
  target.geometry.physical.value =
      config::PhysicalMeasurement::DiagonalMm{*screen->diagonal_inches * kMmPerInch};
  target.geometry.aspect_ratio = screen->aspect_ratio;
  target.geometry.rotation = screen->rotation;
  return target;
}

std::expected<config::DisplayGeometry, std::string> reference_of(
    const GroupDraft& draft, const std::vector<DisplayMetadata>& displays) {
  if (!draft.reference_source) return std::unexpected("Choose a reference screen");
  const std::string* id = reference_display_id(draft.reference_source);
  // A source without a display id is the manual one, whose geometry comes from the draft and not
  // from the display list.
  if (!id) {
    auto geometry = current_reference_geometry(draft);
    if (!geometry) return std::unexpected("Configure the manual reference geometry");
    return *geometry;
  }
  // Tested only for a draft that mirrors a screen, since a stream-only draft may still carry a
  // saved id that is not its target. It comes before the lookup, so this message wins over that of
  // a missing display.
  if (!draft.stream_only && draft.saved_target_id == *id)
    return std::unexpected("The reference screen is also selected as an output target");
  const DisplayMetadata* display = find_display(displays, *id);
  if (!display) return std::unexpected("Reference screen is unavailable");
  auto geometry = display_geometry(*display);
  if (!geometry) return std::unexpected(physical_size_unavailable("Reference"));
  return *geometry;
}

}  // namespace

std::optional<config::DisplayGeometry> display_geometry(const DisplayMetadata& display) {
  // Both dimensions are needed; a size known by half counts as unknown.
  if (!display.width_mm || !display.height_mm) return std::nullopt;
  config::DisplayGeometry geometry;
  geometry.native_pixels = {display.native_width, display.native_height};
  geometry.physical.value =
      config::PhysicalMeasurement::DimensionsMm{*display.width_mm, *display.height_mm};
  geometry.rotation = display.rotation;
  return geometry;
}

std::string physical_size_unavailable(std::string_view subject) {
  return std::string(subject) +
         " display physical size is unavailable; choose Manual or reconnect it directly";
}

std::expected<config::SizingRequest, std::string> resolve_draft_sizing(
    const GroupDraft& draft, const std::vector<DisplayMetadata>& displays) {
  auto target = target_of(draft, displays);
  if (!target) return std::unexpected(std::move(target.error()));
  auto reference = reference_of(draft, displays);
  if (!reference) return std::unexpected(std::move(reference.error()));
  config::SizingRequest request;
  if (draft.stream_only) {
    // target_of parsed the screen with a fixed rate, so the typed one is checked only here, and
    // its error shows once target and reference are in order.
    auto refresh = parse_refresh_hz(draft.stream_refresh_text);
    if (!refresh) return std::unexpected(std::move(refresh.error()));
    request.preferred_refresh_millihz = *refresh;
  } else {
    // Not null here: without stream_only, target_of succeeds only with a display it has found.
    const DisplayMetadata& display = *target->display;
    // The user's override comes first, then the EDID rate, then the current one: with no override,
    // an EDID rate of 144000 and a current 60000, the request prefers 144000, which is 144 Hz.
    request.preferred_refresh_millihz = display.override_refresh_millihz.value_or(
        display.edid_refresh_millihz.value_or(display.current_refresh_millihz));
  }
  request.reference = std::move(*reference);
  request.target = std::move(target->geometry);
  // A request already stored in the draft hands its strategy and alignment on to the new one, so a
  // rebuild keeps them. The draft's sizing_strategy and an alignment of 2 count only when there is
  // none.
  request.strategy = draft.sizing ? draft.sizing->strategy
                                  : static_cast<config::SizingStrategy>(draft.sizing_strategy);
  request.alignment = draft.sizing ? draft.sizing->alignment : 2;
  return request;
}

void resolve_drafts_against_displays(std::vector<GroupDraft>& drafts,
                                     const std::vector<DisplayMetadata>& displays) {
  if (!drafts.empty()) {
    // The reference is shared, so the first draft speaks for all of them. When its display is
    // missing or has no physical size, the drafts keep the reference geometry they have.
    if (const std::string* id = reference_display_id(drafts.front().reference_source)) {
      if (const DisplayMetadata* display = find_display(displays, *id)) {
        if (auto geometry = display_geometry(*display)) {
          // Copied because the call receives the very drafts that hold the source, and a reference
          // into them could change under it.
          const config::ReferenceSource source = *drafts.front().reference_source;
          apply_shared_reference(drafts, source, geometry);
        }
      }
    }
  }
  // Comes last because the requests read the reference from the drafts, and runs even when no
  // reference was renewed.
  rebuild_draft_sizing(drafts, displays);
}

void rebuild_draft_sizing(std::vector<GroupDraft>& drafts,
                          const std::vector<DisplayMetadata>& displays) {
  // A draft that does not resolve keeps its earlier sizing, and the message is dropped. Its
  // strategy and alignment thus survive while a display is away.
  for (GroupDraft& draft : drafts)
    if (auto request = resolve_draft_sizing(draft, displays)) draft.sizing = std::move(*request);
}

std::expected<std::optional<SizeOverride>, std::string> parse_display_size_override(
    std::uint32_t native_width, std::uint32_t native_height, std::string_view diagonal_text,
    int aspect_index) {
  // Blank text is a success that holds an empty optional, meaning no override, as opposed to the
  // error for text that is no diagonal.
  if (config::is_blank(diagonal_text)) return std::nullopt;
  auto diagonal = parse_diagonal_inches(diagonal_text);
  if (!diagonal) return std::unexpected(std::move(diagonal.error()));
  // The upper end is included because choice 0 is the native shape and moves the presets up by
  // one: choice 1 is kAspectPresets[0], and the last choice equals the number of presets.
  if (aspect_index < 0 || aspect_index > static_cast<int>(kAspectPresets.size()))
    return std::unexpected("Choose a supported aspect ratio");
  if (aspect_index == 0) {
    // Only 0 by 0 is refused, in line with size_from_diagonal, which needs a hypotenuse above 0.
    if (native_width == 0 && native_height == 0)
      return std::unexpected("Native aspect ratio unavailable");
    return SizeOverride{*diagonal, std::nullopt};
  }
  return SizeOverride{*diagonal, kAspectPresets[static_cast<std::size_t>(aspect_index - 1)]};
}

}  // namespace vorn::ui
