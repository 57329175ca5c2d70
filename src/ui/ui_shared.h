#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/display_overrides.h"
#include "config/geometry.h"
#include "config/group_config.h"
#include "config/profile_operations.h"
#include "core/rotation.h"
#include "tray_host/tray_status.h"

namespace vorn::ui {

// The editable copy of one mapping group of the active profile, with its live status.
struct GroupDraft {
  std::uint32_t id = 0;
  bool stream_only = false;
  std::optional<std::string> saved_target_id;
  std::string stream_width_text = "3840";
  std::string stream_height_text = "2160";
  std::string stream_diagonal_text;
  std::string stream_refresh_text = "60";
  std::uint32_t stream_aspect_index = 0;
  std::uint32_t stream_orientation_index = 0;
  // The same in every draft: the one reference of all groups.
  std::optional<config::ReferenceSource> reference_source;
  std::optional<config::DisplayGeometry> reference_geometry;
  std::optional<config::SizingRequest> sizing;
  std::uint8_t sizing_strategy = 0;
  bool full_frame_copy = false;
  bool static_refresh = false;
  // Unset: the GPU capability probe decides.
  std::optional<bool> high_performance_sampling;
  std::string diagonal_label = "\u2014";
  // Live status, never saved.
  std::optional<std::string> sunshine_id;
  std::optional<std::uint32_t> measured_frame_rate;
  std::optional<std::uint16_t> instance_port;
  bool ready = false;
  bool in_error = false;
  std::uint8_t run_state = 0;
};

// One physical display as the UI layer sees it; the effective size and the override fields are
// the display overrides applied to what the display reported.
struct DisplayMetadata {
  std::optional<double> edid_width_mm;
  std::optional<double> edid_height_mm;
  std::optional<double> width_mm;
  std::optional<double> height_mm;
  std::optional<double> override_diagonal_inches;
  std::string id;
  std::string name;
  std::string label;
  std::optional<std::uint32_t> edid_refresh_millihz;
  std::optional<std::uint32_t> override_refresh_millihz;
  std::optional<config::AspectRatio> override_aspect;
  std::uint32_t native_width = 0;
  std::uint32_t native_height = 0;
  std::uint32_t current_refresh_millihz = 0;
  core::Rotation rotation = core::Rotation::Deg0;
};

// A table of the shared state: the value belongs to its mutex.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

template <class T>
using SharedTable = std::shared_ptr<Guarded<T>>;

// A held table: the value, for as long as the lock lives.
template <class T>
class Locked {
 public:
  explicit Locked(Guarded<T>& table) : lock_(table.mutex), value_(table.value) {}
  T& operator*() const { return value_; }
  T* operator->() const { return &value_; }

 private:
  std::unique_lock<std::mutex> lock_;
  T& value_;
};

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// The shared cells of the UI layer. Each member is owned on its own, so a holder keeps only the
// members it uses. Where one holder takes several tables the order is display metadata, display
// overrides, group drafts, active group; the active group is held only to read or write it and
// `profile_revision` alone and briefly. All of them are locked on the UI thread only.
struct UiShared {
  std::shared_ptr<tray_host::TrayStatus> tray_host;
  SharedTable<std::vector<DisplayMetadata>> display_metadata;
  SharedTable<std::vector<GroupDraft>> group_drafts;
  SharedTable<std::size_t> active_group;
  SharedTable<config::DisplayOverrides> display_overrides;
  SharedTable<config::ProfileRevision> profile_revision;
  SharedFlag login_auto_map_pending;
  SharedFlag launch_intro_pending;
  SharedFlag reload_deferred;
  SharedFlag start_after_reload;
  std::shared_ptr<std::atomic<std::uint64_t>> notice_generation;
};

// What the start read for the shared cells.
struct UiSharedStart {
  bool login_auto_map_pending = false;
  bool launch_intro_pending = true;
  config::DisplayOverrides display_overrides;
  std::vector<GroupDraft> group_drafts;
  std::size_t active_group = 0;
  config::ProfileRevision profile_revision;
};

UiShared make_ui_shared(UiSharedStart start);

Locked<std::vector<GroupDraft>> lock_group_drafts(const UiShared& shared);
Locked<std::vector<DisplayMetadata>> lock_display_metadata(const UiShared& shared);
Locked<std::size_t> lock_active_group(const UiShared& shared);

}  // namespace vorn::ui
