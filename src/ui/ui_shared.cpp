/*
 * Builds the UI's shared cells from the values read at the start and hands out locked access to
 * three of them. Copies of a UiShared point to the same cells.
 */
#include "ui/ui_shared.h"

#include <utility>

namespace vorn::ui {
namespace {

// Made empty and then filled, because a struct holding a mutex can be neither copied nor moved.
template <class T>
SharedTable<T> table(T value) {
  auto made = std::make_shared<Guarded<T>>();
  made->value = std::move(value);
  return made;
}

SharedFlag flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

}  // namespace

UiShared make_ui_shared(UiSharedStart start) {
  return UiShared{
      .tray_host = std::make_shared<tray_host::TrayStatus>(),
      .display_metadata = table(std::vector<DisplayMetadata>{}),
      .group_drafts = table(std::move(start.group_drafts)),
      .active_group = table(start.active_group),
      .display_overrides = table(std::move(start.display_overrides)),
      .profile_revision = table(std::move(start.profile_revision)),
      .login_auto_map_pending = flag(start.login_auto_map_pending),
      .launch_intro_pending = flag(start.launch_intro_pending),
      .reload_deferred = flag(false),
      .start_after_reload = flag(false),
      .notice_generation = std::make_shared<std::atomic<std::uint64_t>>(0),
  };
}

// The result refers to the table without owning it, so some holder of the cell must outlive the
// lock.
Locked<std::vector<GroupDraft>> lock_group_drafts(const UiShared& shared) {
  return Locked(*shared.group_drafts);
}

Locked<std::vector<DisplayMetadata>> lock_display_metadata(const UiShared& shared) {
  return Locked(*shared.display_metadata);
}

Locked<std::size_t> lock_active_group(const UiShared& shared) {
  return Locked(*shared.active_group);
}

}  // namespace vorn::ui
