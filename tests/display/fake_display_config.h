#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/utf.h"
#include "display/display.h"
#include "display/display_config.h"
#include "display/sunshine_id.h"

namespace vorn::display::testing_support {

inline constexpr AdapterLuid kPhysicalAdapter{0x1, 0};
inline constexpr AdapterLuid kVirtualAdapter{0xA1B2, 0};  // our driver's software device

// One monitor on one active path, in desktop terms.
struct FakeMonitor {
  AdapterLuid adapter = kPhysicalAdapter;
  std::string adapter_device_path;
  std::string gdi_device_name;
  std::string friendly_name;
  std::string monitor_device_path;  // empty while Windows has not named the monitor
  std::uint32_t connector_instance = 0;
  Rect rect;
  core::Rotation rotation = core::Rotation::Deg0;
  std::uint32_t refresh_numerator = 60;
  std::uint32_t refresh_denominator = 1;
  // A virtual monitor's connector as the driver published it; none while unpublished.
  std::optional<std::uint32_t> published_connector;
  // The source mode index the path reports instead of its own.
  std::optional<std::uint32_t> source_mode_index;
};

// The monitor that a read without details reports as `row`: a physical row's id is its monitor
// device path, a virtual row sits on our driver's adapter with its connector published.
inline FakeMonitor monitor_of(const Display& row) {
  FakeMonitor m;
  m.gdi_device_name = row.device_name;
  m.friendly_name = row.name;
  m.rect = row.rect;
  m.rotation = row.rotation;
  m.refresh_numerator = row.refresh_numerator;
  m.refresh_denominator = row.refresh_denominator;
  if (row.virtual_display) {
    m.adapter = kVirtualAdapter;
    m.adapter_device_path =
        R"(\\?\SWD#VORN#VIRTUALDISPLAY-01#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
    m.monitor_device_path = R"(\\?\DISPLAY#VRN0001#1&0&UID)" + std::to_string(row.connector_index);
    m.published_connector = row.connector_index;
  } else {
    m.adapter_device_path = R"(\\?\PCI#VEN_10DE&DEV_2484#4&1a2b3c&0#{5b45201d-f2f2-4f3b-85bb})";
    m.monitor_device_path = row.id;
    m.connector_instance = row.connector_index;
  }
  return m;
}

// The streaming-host id a read with details gives the monitor: the fake knows no EDID, so the
// id names its device path.
inline std::optional<std::string> sunshine_id_of(const FakeMonitor& m) {
  return sunshine_id(
      sunshine_name_bytes({}, std::nullopt, core::utf8_to_utf16(m.monitor_device_path)));
}

// The display configuration of a table of monitors: path n is monitors[n], with source and
// target id n on the monitor's adapter, its source mode at 2n and its target mode at 2n + 1.
// Texts come back in fixed arrays padded with NULs, as Windows gives them. Mode changes and
// SetDisplayConfig calls are recorded.
class FakeDisplayConfig final : public DisplayConfigApi {
 public:
  struct ChangeCall {
    std::optional<std::string> device;  // none: the final apply
    std::optional<DeviceMode> mode;
    std::uint32_t flags = 0;
  };

  std::vector<FakeMonitor> monitors;
  // QueryDisplayConfig calls: one per display read, one more per position restore.
  int reads = 0;
  // Runs before each QueryDisplayConfig answers, with its number; may change the table.
  std::function<void(int read_number)> before_read;
  std::uint32_t query_status = 0;

  std::map<std::string, std::vector<DeviceMode>> listed_modes;  // by GDI device name
  // Status per device for staging and mode calls, and of the final apply.
  std::map<std::string, std::int32_t> change_status;
  std::int32_t apply_status = 0;
  // A successful full-screen mode change resizes the device's monitor, as Windows would.
  bool switch_modes = true;
  std::vector<ChangeCall> changes;

  std::uint32_t set_config_status = 0;
  std::vector<DisplayConfig> set_calls;
  std::vector<std::uint32_t> set_flags;
  // A successful SetDisplayConfig moves the monitors to the new source positions.
  bool move_on_set = true;

  std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                std::uint32_t& mode_count) override {
    path_count = static_cast<std::uint32_t>(monitors.size());
    mode_count = 2 * path_count;
    return kErrorSuccess;
  }

  std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                     DisplayConfig& config) override {
    ++reads;
    if (before_read) before_read(reads);
    if (query_status != kErrorSuccess) return query_status;
    if (path_capacity < monitors.size() || mode_capacity < 2 * monitors.size())
      return kErrorInsufficientBuffer;
    DisplayConfig filled;
    for (std::uint32_t n = 0; n < monitors.size(); ++n) {
      const FakeMonitor& m = monitors[n];
      const bool turned =
          m.rotation == core::Rotation::Deg90 || m.rotation == core::Rotation::Deg270;
      const auto width = static_cast<std::uint32_t>(m.rect.right - m.rect.left);
      const auto height = static_cast<std::uint32_t>(m.rect.bottom - m.rect.top);
      ModeInfo source{.info_type = kModeInfoTypeSource, .id = n, .adapter = m.adapter};
      source.source_width = width;
      source.source_height = height;
      source.position_x = m.rect.left;
      source.position_y = m.rect.top;
      ModeInfo target{.info_type = kModeInfoTypeTarget, .id = n, .adapter = m.adapter};
      target.active_width = turned ? height : width;
      target.active_height = turned ? width : height;
      filled.modes.push_back(source);
      filled.modes.push_back(target);
      filled.paths.push_back(
          PathInfo{.source_adapter = m.adapter,
                   .source_id = n,
                   .source_mode_index = m.source_mode_index.value_or(2 * n),
                   .target_adapter = m.adapter,
                   .target_id = n,
                   .target_mode_index = 2 * n + 1,
                   .rotation = kRotationIdentity + static_cast<std::uint32_t>(m.rotation),
                   .refresh_numerator = m.refresh_numerator,
                   .refresh_denominator = m.refresh_denominator});
    }
    config = std::move(filled);
    return kErrorSuccess;
  }

  std::uint32_t get_source_name(AdapterLuid adapter, std::uint32_t source_id,
                                std::u16string& gdi_device_name) override {
    const FakeMonitor* m = on_path(adapter, source_id);
    if (!m) return kErrorInvalidParameter;
    gdi_device_name = fixed(m->gdi_device_name, 32);
    return kErrorSuccess;
  }

  std::uint32_t get_target_name(AdapterLuid adapter, std::uint32_t target_id,
                                TargetName& name) override {
    const FakeMonitor* m = on_path(adapter, target_id);
    if (!m) return kErrorInvalidParameter;
    name.connector_instance = m->connector_instance;
    name.friendly_name = fixed(m->friendly_name, 64);
    name.monitor_device_path = fixed(m->monitor_device_path, 128);
    return kErrorSuccess;
  }

  std::uint32_t get_adapter_name(AdapterLuid adapter,
                                 std::u16string& adapter_device_path) override {
    for (const FakeMonitor& m : monitors) {
      if (m.adapter != adapter) continue;
      adapter_device_path = fixed(m.adapter_device_path, 128);
      return kErrorSuccess;
    }
    return kErrorInvalidParameter;
  }

  bool enum_display_settings(const std::u16string& device, std::uint32_t mode_index, std::uint32_t,
                             DeviceMode& mode) override {
    const std::string name = core::utf16_to_utf8(device);
    if (mode_index == kEnumCurrentSettings) {
      const FakeMonitor* m = by_device(name);
      if (!m) return false;
      mode = current_mode(*m);
      return true;
    }
    const auto it = listed_modes.find(name);
    if (it == listed_modes.end() || mode_index >= it->second.size()) return false;
    mode = it->second[mode_index];
    return true;
  }

  std::int32_t change_display_settings(const std::u16string* device, const DeviceMode* mode,
                                       std::uint32_t flags) override {
    const std::optional<std::string> name =
        device ? std::optional(core::utf16_to_utf8(*device)) : std::nullopt;
    changes.push_back({name, mode ? std::optional(*mode) : std::nullopt, flags});
    if (!name) return apply_status;
    const auto it = change_status.find(*name);
    const std::int32_t status = it == change_status.end() ? kDispChangeSuccessful : it->second;
    FakeMonitor* m = by_device(*name);
    if (status == kDispChangeSuccessful && switch_modes && mode && m && (flags & kCdsFullscreen)) {
      m->rect.right = m->rect.left + static_cast<std::int32_t>(mode->pels_width);
      m->rect.bottom = m->rect.top + static_cast<std::int32_t>(mode->pels_height);
      m->refresh_numerator = mode->display_frequency;
      m->refresh_denominator = 1;
    }
    return status;
  }

  std::uint32_t set_display_config(const DisplayConfig& supplied, std::uint32_t flags) override {
    set_calls.push_back(supplied);
    set_flags.push_back(flags);
    if (set_config_status != kErrorSuccess || !move_on_set) return set_config_status;
    for (const PathInfo& path : supplied.paths) {
      const ModeInfo& source = supplied.modes.at(path.source_mode_index);
      FakeMonitor* m = on_path(path.target_adapter, path.target_id);
      if (!m) continue;
      const std::int32_t width = m->rect.right - m->rect.left;
      const std::int32_t height = m->rect.bottom - m->rect.top;
      m->rect = {source.position_x, source.position_y, source.position_x + width,
                 source.position_y + height};
    }
    return kErrorSuccess;
  }

  // The fake's monitors have no EDID and no instance id.
  MonitorDetails read_monitor_details(const std::u16string&) override { return {}; }

  std::expected<std::vector<driver_protocol::DriverIdentity>, std::string> read_driver_identities()
      override {
    std::vector<driver_protocol::DriverIdentity> identities;
    for (std::uint32_t n = 0; n < monitors.size(); ++n) {
      const FakeMonitor& m = monitors[n];
      if (m.published_connector)
        identities.push_back({*m.published_connector, m.adapter.low, m.adapter.high, n});
    }
    return identities;
  }

 private:
  static constexpr std::uint32_t kErrorInvalidParameter = 87;
  static constexpr std::uint32_t kCurrentModeFields = kDmPosition | kDmDisplayOrientation |
                                                      kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight |
                                                      kDmDisplayFrequency;

  static std::u16string fixed(const std::string& text, std::size_t size) {
    std::u16string units = core::utf8_to_utf16(text);
    units.resize(std::max(size, units.size() + 1), u'\0');
    return units;
  }

  // ENUM_CURRENT_SETTINGS: the desktop rectangle, the rate rounded to whole hertz.
  static DeviceMode current_mode(const FakeMonitor& m) {
    const std::uint32_t hz =
        m.refresh_denominator == 0
            ? 0
            : (m.refresh_numerator + m.refresh_denominator / 2) / m.refresh_denominator;
    return DeviceMode{m.rect.left,
                      m.rect.top,
                      static_cast<std::uint32_t>(m.rect.right - m.rect.left),
                      static_cast<std::uint32_t>(m.rect.bottom - m.rect.top),
                      static_cast<std::uint32_t>(m.rotation),
                      hz,
                      32,
                      kCurrentModeFields};
  }

  FakeMonitor* on_path(AdapterLuid adapter, std::uint32_t id) {
    if (id >= monitors.size() || monitors[id].adapter != adapter) return nullptr;
    return &monitors[id];
  }

  // GDI device names are compared as Windows does, ignoring case.
  FakeMonitor* by_device(const std::string& name) {
    for (FakeMonitor& m : monitors)
      if (core::ascii_equal_ignoring_case(m.gdi_device_name, name)) return &m;
    return nullptr;
  }
};

}  // namespace vorn::display::testing_support
