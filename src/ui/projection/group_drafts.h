#pragma once

// The group drafts: how they are made from a stored profile, from nothing and for a new group,
// and the one reference that every draft carries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/group_config.h"
#include "config/profile_operations.h"
#include "ui/ui_shared.h"

namespace vorn::ui {

// A profile holds at most this many mapping groups.
inline constexpr std::size_t kMaxGroupDrafts = 16;

GroupDraft default_group_draft(std::uint32_t group_id);
GroupDraft draft_from_group_config(const config::GroupConfig& group);

struct LoadedGroupDrafts {
  std::vector<GroupDraft> drafts;
  std::size_t active_group = 0;
  config::ProfileRevision profile_revision;
};

// The profile's groups in stored order, the selected group active (else the first), with one
// shared reference.
LoadedGroupDrafts load_group_drafts(const config::LoadedProfile& profile);

// Chooses the one reference of all drafts, the active draft's first, and gives it to every
// draft.
void normalise_shared_reference(std::vector<GroupDraft>& drafts, std::size_t active_group);
// Every draft takes `source` and `geometry`; without a geometry no draft keeps a sizing.
void apply_shared_reference(std::vector<GroupDraft>& drafts,
                            const std::optional<config::ReferenceSource>& source,
                            const std::optional<config::DisplayGeometry>& geometry);

// The draft of a group the user adds: the shared reference, and the first display nobody uses
// as its target, else stream-only.
GroupDraft new_group_draft(std::uint32_t group_id, const std::vector<GroupDraft>& drafts,
                           const std::vector<DisplayMetadata>& displays);

// The group card's diagonal: whole inches and a double prime, "--" for a stream-only screen
// without a valid diagonal, an em dash for a mirror target of unknown size.
std::string target_diagonal_label(const GroupDraft& draft,
                                  const std::vector<DisplayMetadata>& displays);

// The draft's reference geometry, else the reference of its sizing.
std::optional<config::DisplayGeometry> current_reference_geometry(const GroupDraft& draft);

// The display id of a reference source, or null for none and manual.
const std::string* reference_display_id(const std::optional<config::ReferenceSource>& source);
bool is_manual_reference(const std::optional<config::ReferenceSource>& source);

// The diagonal of a measurement; the hypotenuse of a width and height.
double diagonal_millimetres(const config::PhysicalMeasurement& physical);

}  // namespace vorn::ui
