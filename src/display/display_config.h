#pragma once

// The display-configuration calls of Windows, reads and writes alike, in our own portable
// structs. DisplayConfigApi is the seam: display_config_win.cpp translates each member to one
// Windows call, display_config_sim.cpp answers it from the simulated machine, and tests put a
// fake in its place. Every rule of how the answers are used (retries, index checks, text up to
// the first NUL, fallbacks, error texts) lives in the portable callers. display_config.cpp holds
// the one portable helper declared here.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_protocol/identities.h"

namespace vorn::display {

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

// QueryDisplayConfig and SetDisplayConfig flags.
inline constexpr std::uint32_t kQdcOnlyActivePaths = 0x2;
inline constexpr std::uint32_t kSdcUseSuppliedDisplayConfig = 0x20;
inline constexpr std::uint32_t kSdcApply = 0x80;
inline constexpr std::uint32_t kSdcSaveToDatabase = 0x200;

// EnumDisplaySettingsExW: the mode index of the current settings, and the flag that lists the
// modes of every orientation.
inline constexpr std::uint32_t kEnumCurrentSettings = 0xFFFFFFFF;
inline constexpr std::uint32_t kEdsRotatedMode = 0x4;

// ChangeDisplaySettingsExW flags and its success status.
inline constexpr std::uint32_t kCdsUpdateRegistry = 0x1;
inline constexpr std::uint32_t kCdsFullscreen = 0x4;
inline constexpr std::uint32_t kCdsSetPrimary = 0x10;
inline constexpr std::uint32_t kCdsNoReset = 0x10000000;
inline constexpr std::int32_t kDispChangeSuccessful = 0;

// DEVMODEW dmFields bits.
inline constexpr std::uint32_t kDmPosition = 0x20;
inline constexpr std::uint32_t kDmDisplayOrientation = 0x80;
inline constexpr std::uint32_t kDmBitsPerPel = 0x40000;
inline constexpr std::uint32_t kDmPelsWidth = 0x80000;
inline constexpr std::uint32_t kDmPelsHeight = 0x100000;
inline constexpr std::uint32_t kDmDisplayFrequency = 0x400000;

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

// The active configuration as QueryDisplayConfig returned it. `native` is the backend's own copy
// of the arrays, so that SetDisplayConfig gets back every field Windows gave, with only the
// source positions taken from `modes`.
struct DisplayConfig {
  std::vector<PathInfo> paths;
  std::vector<ModeInfo> modes;
  std::shared_ptr<void> native;
};

// DISPLAYCONFIG_TARGET_DEVICE_NAME, texts as the fixed arrays hold them (NULs included).
struct TargetName {
  std::uint32_t connector_instance = 0;
  std::u16string friendly_name;
  std::u16string monitor_device_path;
};

// The DEVMODEW fields that the enumeration and the mode changes read and write.
struct DeviceMode {
  std::int32_t position_x = 0;
  std::int32_t position_y = 0;
  std::uint32_t pels_width = 0;
  std::uint32_t pels_height = 0;
  std::uint32_t display_orientation = 0;  // DMDO_DEFAULT .. DMDO_270
  std::uint32_t display_frequency = 0;
  std::uint32_t bits_per_pel = 0;
  std::uint32_t fields = 0;
  friend bool operator==(const DeviceMode&, const DeviceMode&) = default;
};

// What the monitor's device node says about it. Either part is absent when it could not be
// read; that is never an error.
struct MonitorDetails {
  std::vector<std::uint8_t> edid;  // the registry value "EDID"; empty when unknown
  std::optional<std::u16string> instance_id;
};

// Device names go in as UTF-16, the form Windows takes them in.
class DisplayConfigApi {
 public:
  virtual ~DisplayConfigApi() = default;

  // GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS). Returns the Win32 code.
  virtual std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                        std::uint32_t& mode_count) = 0;
  // QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS) into arrays of the given capacities, once; on
  // success `config` holds the returned entries. Returns the Win32 code.
  virtual std::uint32_t query_display_config(std::uint32_t path_capacity,
                                             std::uint32_t mode_capacity,
                                             DisplayConfig& config) = 0;
  // DisplayConfigGetDeviceInfo with GET_SOURCE_NAME, GET_TARGET_NAME and GET_ADAPTER_NAME.
  // Each returns the Win32 code; texts are the fixed arrays' contents.
  virtual std::uint32_t get_source_name(AdapterLuid adapter, std::uint32_t source_id,
                                        std::u16string& gdi_device_name) = 0;
  virtual std::uint32_t get_target_name(AdapterLuid adapter, std::uint32_t target_id,
                                        TargetName& name) = 0;
  virtual std::uint32_t get_adapter_name(AdapterLuid adapter,
                                         std::u16string& adapter_device_path) = 0;
  // EnumDisplaySettingsExW(device, mode_index, flags): a listed mode, or the current settings
  // with kEnumCurrentSettings. False when the call fails, also past the last listed mode.
  virtual bool enum_display_settings(const std::u16string& device, std::uint32_t mode_index,
                                     std::uint32_t flags, DeviceMode& mode) = 0;
  // ChangeDisplaySettingsExW(device, mode, no window, flags, no parameter). Null device and mode
  // apply what earlier calls staged. Returns the DISP_CHANGE status.
  virtual std::int32_t change_display_settings(const std::u16string* device, const DeviceMode* mode,
                                               std::uint32_t flags) = 0;
  // SetDisplayConfig with every path and mode of `config`. Returns the Win32 code.
  virtual std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) = 0;
  // The monitor's EDID and device instance id, looked up by its device interface path.
  virtual MonitorDetails read_monitor_details(const std::u16string& monitor_device_path) = 0;
  // The Windows target identities our driver published for its virtual monitors (the session
  // section's read; the system's member is driver_protocol::read_driver_identities).
  virtual std::expected<std::vector<driver_protocol::DriverIdentity>, std::string>
  read_driver_identities() = 0;
};

// The calls of the system the program runs on.
DisplayConfigApi& system_display_config();

// The UTF-16 text of a fixed array up to its first NUL, as UTF-8 (unpaired surrogates become
// U+FFFD).
std::string text_of(std::u16string_view units);

}  // namespace vorn::display
