#pragma once

// The display-configuration calls of Windows as the enumeration uses them, in our own portable
// structs. Backends translate one call each: display_config_api_win.cpp calls Windows,
// display_config_api_sim.cpp answers from the simulated machine. Every rule of how the answers
// are used (retries, index checks, fallbacks, texts) lives in the portable core.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn::display::api {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;

// DISPLAYCONFIG_MODE_INFO_TYPE_*.
inline constexpr std::uint32_t kModeInfoTypeSource = 1;
inline constexpr std::uint32_t kModeInfoTypeTarget = 2;

// DISPLAYCONFIG_ROTATION_*.
inline constexpr std::uint32_t kRotationIdentity = 1;
inline constexpr std::uint32_t kRotationRotate90 = 2;
inline constexpr std::uint32_t kRotationRotate180 = 3;
inline constexpr std::uint32_t kRotationRotate270 = 4;

struct AdapterLuid {
  std::uint32_t low = 0;
  std::int32_t high = 0;
  friend bool operator==(const AdapterLuid&, const AdapterLuid&) = default;
};

// One DISPLAYCONFIG_MODE_INFO. Only the fields of its type are meaningful: a source mode has
// its size and desktop position, a target mode the active size of its video signal.
struct ModeInfo {
  std::uint32_t info_type = 0;
  std::uint32_t id = 0;
  AdapterLuid adapter;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::int32_t position_x = 0;
  std::int32_t position_y = 0;
  std::uint32_t active_width = 0;
  std::uint32_t active_height = 0;
};

// One DISPLAYCONFIG_PATH_INFO.
struct PathInfo {
  AdapterLuid source_adapter;
  std::uint32_t source_id = 0;
  std::uint32_t source_mode_index = 0;
  AdapterLuid target_adapter;
  std::uint32_t target_id = 0;
  std::uint32_t target_mode_index = 0;
  std::uint32_t rotation = kRotationIdentity;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
};

// DISPLAYCONFIG_TARGET_DEVICE_NAME, texts as the fixed arrays hold them (NULs included).
struct TargetName {
  std::uint32_t connector_instance = 0;
  std::u16string friendly_name;
  std::u16string monitor_device_path;
};

// The fields of DEVMODEW that the enumeration reads.
struct DeviceMode {
  std::int32_t position_x = 0;
  std::int32_t position_y = 0;
  std::uint32_t pels_width = 0;
  std::uint32_t pels_height = 0;
  std::uint32_t display_orientation = 0;
  std::uint32_t display_frequency = 0;
};

// What the monitor's device node says about it. Either part is absent when it could not be
// read; that is never an error.
struct MonitorDetails {
  std::vector<std::uint8_t> edid;  // the registry value "EDID"; empty when unknown
  std::optional<std::u16string> instance_id;
};

// GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS). Returns the Win32 code.
std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count, std::uint32_t& mode_count);

// QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS) into arrays of the given capacities. On success the
// counts say how many entries were filled. Returns the Win32 code.
std::uint32_t query_display_config(std::span<PathInfo> paths, std::uint32_t& path_count,
                                   std::span<ModeInfo> modes, std::uint32_t& mode_count);

// DisplayConfigGetDeviceInfo with GET_SOURCE_NAME, GET_TARGET_NAME and GET_ADAPTER_NAME.
// Each returns the Win32 code; texts are the fixed arrays' contents.
std::uint32_t get_source_name(AdapterLuid adapter, std::uint32_t source_id,
                              std::u16string& gdi_device_name);
std::uint32_t get_target_name(AdapterLuid adapter, std::uint32_t target_id, TargetName& name);
std::uint32_t get_adapter_name(AdapterLuid adapter, std::u16string& adapter_device_path);

// EnumDisplaySettingsExW(ENUM_CURRENT_SETTINGS). False when the call fails.
bool enum_current_settings(const std::u16string& gdi_device_name, DeviceMode& mode);

// The monitor's EDID and device instance id, looked up by its device interface path.
MonitorDetails read_monitor_details(const std::u16string& monitor_device_path);

}  // namespace vorn::display::api
