#pragma once

// The drafts kept in step with the profile store: the reload, the save with the revision check,
// and the pending indicator that saves and profile operations share. On the UI thread only.
// The window functions are implemented by group_saving_qt.cpp; the store reads and the write
// generation by group_saving.cpp, in every build.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/profile_operations.h"
#include "config/profile_store.h"
#include "ui/projection/group_validation.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// The pending indicator stays on this long after a successful save or profile operation.
inline constexpr core::Duration kSavedIndicatorHold = std::chrono::milliseconds(800);

// Incremented by every save and profile operation; only the finish of the latest one ends the
// pending indicator.
std::atomic<std::uint64_t>& profile_write_generation();

// The active profile, or the store's error text.
std::expected<config::LoadedProfile, std::string> read_active_profile();
// The whole store, read under its lock, or the error text.
std::expected<config::ConfigProfiles, std::string> read_profile_store();

// The body of the closure the configuration-reload listener posts: reloads now, or, while
// mapping runs or is busy, once the controller reports it idle.
void reload_config_on_ui(const UiContext& context);

// reload_config_on_ui past its thread and window checks.
void reload_or_defer(quick_access::QuickAccessWindow& window, const UiContext& context);

// Replaces the drafts, the active group and the revision with the stored active profile, keeping
// the live status of the groups that stay; false when it cannot be read (nothing changes).
bool reload_configuration(quick_access::QuickAccessWindow& window, const UiContext& context);

// Saves the drafts, which the caller holds, into the active profile; false after a refusal,
// which the window shows.
bool report_save_result(quick_access::QuickAccessWindow& window, const UiContext& context,
                        const std::vector<GroupDraft>& drafts, std::size_t active_group);
// The drafts checked in list order; the first failure is shown as a refused save.
std::optional<std::vector<ValidatedGroup>> validate_drafts(quick_access::QuickAccessWindow& window,
                                                           const std::vector<GroupDraft>& drafts);
bool save_mapping_groups(quick_access::QuickAccessWindow& window, const UiContext& context,
                         std::span<const ValidatedGroup> groups, std::size_t active_group);

// Ends the pending indicator of the save or operation of `generation`: 800 ms after a success,
// at once after a failure, and only while no newer one started.
void finish_profile_operation(const UiContext& context, std::uint64_t generation, bool succeeded);

}  // namespace vorn::ui
