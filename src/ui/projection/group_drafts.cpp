/*
 * Builds the editable group drafts from stored configuration and keeps them on one common
 * reference. Loading converts each group on its own, finds the active index, and then lets
 * normalise_shared_reference pick a source and geometry that apply_shared_reference writes into
 * the drafts. A new draft copies that reference from the first existing one, so it relies on the
 * drafts having been brought into line before. The remaining helpers read a reference or a
 * measurement and make the diagonal label of a group card.
 */
#include "ui/projection/group_drafts.h"

#include <algorithm>
#include <cmath>

#include "ui/geometry_view/editor_helpers.h"
#include "ui/number_text.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_validation.h"

namespace vorn::ui {
namespace {

constexpr double kMmPerInch = 25.4;

// Turns a hand-entered reference into the geometry form used for displays. The diagonal changes
// from inches to millimetres: 27 inches become 685.8 mm.
config::DisplayGeometry geometry_of(const config::ManualReference& manual) {
  config::DisplayGeometry geometry;
  geometry.native_pixels = {manual.width, manual.height};
  geometry.physical.value =
      config::PhysicalMeasurement::DiagonalMm{manual.diagonal_inches * kMmPerInch};
  // Without a stated ratio the pixel counts serve as one, which assumes square pixels; 2560 by
  // 1440 stands unreduced.
  geometry.aspect_ratio =
      manual.aspect_ratio.value_or(config::AspectRatio{manual.width, manual.height});
  geometry.rotation = manual.rotation;
  return geometry;
}

std::string inches_label(double inches) { return fixed_decimals(inches, 0) + "\u2033"; }

}  // namespace

GroupDraft default_group_draft(std::uint32_t group_id) {
  GroupDraft draft;
  draft.id = group_id;
  return draft;
}

// Editor fields are stored as text or drop-down indexes, so the stream-only numbers are formatted
// here. The reference is still the group's own at this point; load_group_drafts aligns it with the
// other drafts afterwards.
GroupDraft draft_from_group_config(const config::GroupConfig& group) {
  GroupDraft draft = default_group_draft(group.id);
  draft.high_performance_sampling = group.rendering.high_performance_sampling;
  draft.full_frame_copy = group.rendering.full_frame_copy;
  draft.static_refresh = group.rendering.static_refresh;
  if (const auto* mirror = std::get_if<config::GroupRouteConfig::Mirror>(&group.route.value)) {
    draft.saved_target_id = mirror->target_id;
  } else {
    // The route is either Mirror or StreamOnly; std::get would throw for any further alternative,
    // so a new route needs its own branch.
    const auto& screen = std::get<config::GroupRouteConfig::StreamOnly>(group.route.value).screen;
    draft.stream_only = true;
    draft.stream_width_text = std::to_string(screen.width);
    draft.stream_height_text = std::to_string(screen.height);
    draft.stream_diagonal_text =
        screen.diagonal_inches ? shortest_decimal(*screen.diagonal_inches) : std::string();
    draft.stream_refresh_text = format_millihz(screen.refresh_millihz);
    draft.stream_aspect_index = nearest_aspect_preset(screen.aspect_ratio);
    draft.stream_orientation_index = orientation_index(screen.rotation);
  }
  draft.reference_source = group.reference_source;
  draft.sizing = group.sizing;
  // A computed sizing already contains the reference it was made from, so it wins over the manual
  // one. With neither, the draft has no geometry.
  if (group.sizing)
    draft.reference_geometry = group.sizing->reference;
  else if (group.manual_reference)
    draft.reference_geometry = geometry_of(*group.manual_reference);
  // The strategy follows the same precedence: the sizing's own, then the group's stored choice,
  // then MatchPhysicalSize.
  const config::SizingStrategy strategy =
      group.sizing ? group.sizing->strategy
                   : group.sizing_strategy.value_or(config::SizingStrategy::MatchPhysicalSize);
  draft.sizing_strategy = static_cast<std::uint8_t>(strategy);
  return draft;
}

LoadedGroupDrafts load_group_drafts(const config::LoadedProfile& profile) {
  LoadedGroupDrafts loaded;
  loaded.profile_revision = {profile.id, profile.revision};
  for (const config::GroupConfig& group : profile.config.groups)
    loaded.drafts.push_back(draft_from_group_config(group));
  // Drafts keep the order of the groups, so the position found is also the group's index. A
  // selected id that matches no group leaves the active index at 0.
  if (const auto selected = profile.config.selected_group_id) {
    const auto found = std::ranges::find(loaded.drafts, *selected, &GroupDraft::id);
    if (found != loaded.drafts.end())
      loaded.active_group = static_cast<std::size_t>(found - loaded.drafts.begin());
  }
  // Comes last because it needs the complete list and the final active index, whose draft has
  // first say.
  normalise_shared_reference(loaded.drafts, loaded.active_group);
  return loaded;
}

// Works in two steps: the source comes from the active draft, else from the first draft that has
// one, and the geometry then comes only from drafts with that same source. This keeps one source
// from being paired with another's measurements. An active index past the end simply means no
// draft has priority.
void normalise_shared_reference(std::vector<GroupDraft>& drafts, std::size_t active_group) {
  const GroupDraft* active = active_group < drafts.size() ? &drafts[active_group] : nullptr;
  std::optional<config::ReferenceSource> source;
  if (active && active->reference_source) {
    source = active->reference_source;
  } else {
    const auto first = std::ranges::find_if(
        drafts, [](const GroupDraft& d) { return d.reference_source.has_value(); });
    if (first != drafts.end()) source = first->reference_source;
  }
  // If no draft has a source, the empty source equals each draft's, so a geometry can still be
  // found.
  const auto matches = [&](const GroupDraft& d) { return d.reference_source == source; };
  const bool active_matches = active && matches(*active);

  std::optional<config::DisplayGeometry> geometry;
  // A sizing's reference ranks above a bare geometry, even across drafts, and the active draft
  // goes first within each rank. If the active draft has only a geometry and another draft of the
  // same source has a sizing, the other draft's reference is used.
  if (active_matches && active->sizing) {
    geometry = active->sizing->reference;
  } else if (const auto with_sizing = std::ranges::find_if(
                 drafts, [&](const GroupDraft& d) { return matches(d) && d.sizing; });
             with_sizing != drafts.end()) {
    geometry = with_sizing->sizing->reference;
  } else if (active_matches && active->reference_geometry) {
    geometry = active->reference_geometry;
  } else if (const auto with_geometry = std::ranges::find_if(
                 drafts, [&](const GroupDraft& d) { return matches(d) && d.reference_geometry; });
             with_geometry != drafts.end()) {
    geometry = with_geometry->reference_geometry;
  }
  apply_shared_reference(drafts, source, geometry);
}

void apply_shared_reference(std::vector<GroupDraft>& drafts,
                            const std::optional<config::ReferenceSource>& source,
                            const std::optional<config::DisplayGeometry>& geometry) {
  for (GroupDraft& draft : drafts) {
    draft.reference_source = source;
    draft.reference_geometry = geometry;
    // A sizing carries its own copy of the reference, so it is updated with the draft's or dropped
    // when there is none. A draft without a sizing does not gain one.
    if (!geometry)
      draft.sizing.reset();
    else if (draft.sizing)
      draft.sizing->reference = *geometry;
  }
}

GroupDraft new_group_draft(std::uint32_t group_id, const std::vector<GroupDraft>& drafts,
                           const std::vector<DisplayMetadata>& displays) {
  GroupDraft draft = default_group_draft(group_id);
  if (!drafts.empty()) {
    // The first draft can stand for the others because they share one reference. Its sizing is not
    // copied, only the geometry.
    draft.reference_source = drafts.front().reference_source;
    draft.reference_geometry = current_reference_geometry(drafts.front());
  }
  // Points into this draft's reference_source, which must stay unchanged while the search below
  // uses it.
  const std::string* reference_id = reference_display_id(draft.reference_source);
  const auto free_target = std::ranges::find_if(displays, [&](const DisplayMetadata& display) {
    // The reference display is not offered as a target. With displays A, B and C, A the reference
    // and B taken, the new group gets C.
    if (reference_id && *reference_id == display.id) return false;
    return std::ranges::none_of(drafts, [&](const GroupDraft& other) {
      // A target id left in a stream-only draft does not occupy that display.
      return !other.stream_only && other.saved_target_id == display.id;
    });
  });
  if (free_target != displays.end())
    draft.saved_target_id = free_target->id;
  else
    draft.stream_only = true;
  return draft;
}

std::string target_diagonal_label(const GroupDraft& draft,
                                  const std::vector<DisplayMetadata>& displays) {
  if (draft.stream_only) {
    const auto inches = parse_diagonal_inches(draft.stream_diagonal_text);
    return inches ? inches_label(*inches) : "--";
  }
  if (draft.saved_target_id) {
    const auto display = std::ranges::find(displays, *draft.saved_target_id, &DisplayMetadata::id);
    // Both sides must be known. A display of 597 by 336 mm has a diagonal of about 685 mm, or
    // 26.97 inches, and is labelled as 27.
    if (display != displays.end() && display->width_mm && display->height_mm)
      return inches_label(std::hypot(*display->width_mm, *display->height_mm) / kMmPerInch);
  }
  // Also reached when the draft has no target or its display is not in the list.
  return "\u2014";
}

std::optional<config::DisplayGeometry> current_reference_geometry(const GroupDraft& draft) {
  if (draft.reference_geometry) return draft.reference_geometry;
  if (draft.sizing) return draft.sizing->reference;
  return std::nullopt;
}

// The returned pointer refers to the id inside `source`, so it must not be used after that object
// is changed or destroyed.
const std::string* reference_display_id(const std::optional<config::ReferenceSource>& source) {
  if (!source) return nullptr;
  const auto* display = std::get_if<config::ReferenceSource::Display>(&source->value);
  return display ? &display->id : nullptr;
}

bool is_manual_reference(const std::optional<config::ReferenceSource>& source) {
  return source && std::holds_alternative<config::ReferenceSource::Manual>(source->value);
}

double diagonal_millimetres(const config::PhysicalMeasurement& physical) {
  if (const auto* diagonal = std::get_if<config::PhysicalMeasurement::DiagonalMm>(&physical.value))
    return diagonal->diagonal;
  // Any measurement other than a diagonal must be a width and height, or std::get throws. Sides of
  // 300 and 400 mm give 500.
  const auto& size = std::get<config::PhysicalMeasurement::DimensionsMm>(physical.value);
  return std::hypot(size.width, size.height);
}

}  // namespace vorn::ui
