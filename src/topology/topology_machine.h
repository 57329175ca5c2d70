#pragma once

// The Windows calls with which a session sets display modes and puts the desktop back, in our
// own portable structs. TopologyMachine is the seam: the system machine forwards each call to
// the display enumeration's calls or to a thin backend (topology_machine_win.cpp calls Windows,
// topology_machine_sim.cpp the simulated machine); tests put a fake in its place. Every rule of
// how the answers are used lives in the portable callers.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/display_config_api.h"

namespace vorn::topology {

// EnumDisplaySettingsExW flag: list modes of every orientation.
inline constexpr std::uint32_t kEdsRotatedMode = 0x4;

// ChangeDisplaySettingsExW flags.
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

// Display configuration flags.
inline constexpr std::uint32_t kQdcOnlyActivePaths = 0x2;
inline constexpr std::uint32_t kSdcUseSuppliedDisplayConfig = 0x20;
inline constexpr std::uint32_t kSdcApply = 0x80;
inline constexpr std::uint32_t kSdcSaveToDatabase = 0x200;

// The DEVMODEW fields that mode changes read and write.
struct DevMode {
  std::int32_t position_x = 0;
  std::int32_t position_y = 0;
  std::uint32_t pels_width = 0;
  std::uint32_t pels_height = 0;
  std::uint32_t display_orientation = 0;  // DMDO_DEFAULT .. DMDO_270
  std::uint32_t display_frequency = 0;
  std::uint32_t bits_per_pel = 0;
  std::uint32_t fields = 0;
  friend bool operator==(const DevMode&, const DevMode&) = default;
};

// One DISPLAYCONFIG_PATH_INFO, as far as the restore reads it.
struct ConfigPath {
  display::api::AdapterLuid target_adapter;
  std::uint32_t target_id = 0;
  std::uint32_t source_mode_index = 0;
};

// One DISPLAYCONFIG_MODE_INFO, as far as the restore reads and writes it.
struct ConfigMode {
  std::uint32_t info_type = 0;  // display::api::kModeInfoTypeSource or ...Target
  std::int32_t position_x = 0;  // source modes only
  std::int32_t position_y = 0;
};

// The active configuration as QueryDisplayConfig returned it. `native` is the backend's own copy
// of the arrays, so that SetDisplayConfig gets back every field Windows gave, with only the
// source positions taken from `modes`.
struct DisplayConfig {
  std::vector<ConfigPath> paths;
  std::vector<ConfigMode> modes;
  std::shared_ptr<void> native;
};

class TopologyMachine {
 public:
  virtual ~TopologyMachine() = default;

  // read_displays of the display enumeration.
  virtual std::expected<display::DisplayList, display::DisplayReadError> read_displays(
      bool with_details) = 0;
  // EnumDisplaySettingsExW(device, index, EDS_ROTATEDMODE); false once past the last mode.
  virtual bool enum_display_mode(const std::string& device, std::uint32_t index, DevMode& mode) = 0;
  // EnumDisplaySettingsExW(device, ENUM_CURRENT_SETTINGS, 0).
  virtual bool enum_current_mode(const std::string& device, DevMode& mode) = 0;
  // ChangeDisplaySettingsExW(device, mode, no window, flags, no parameter). Null device and mode
  // apply what earlier calls staged. Returns the DISP_CHANGE status.
  virtual std::int32_t change_display_settings(const std::string* device, const DevMode* mode,
                                               std::uint32_t flags) = 0;
  // GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS). Returns the Win32 code.
  virtual std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                        std::uint32_t& mode_count) = 0;
  // QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS) into arrays of the given capacities, once; on
  // success `config` holds the returned entries. Returns the Win32 code.
  virtual std::uint32_t query_display_config(std::uint32_t path_capacity,
                                             std::uint32_t mode_capacity,
                                             DisplayConfig& config) = 0;
  // DisplayConfigGetDeviceInfo(GET_TARGET_NAME) for the path's target: its monitor device path.
  virtual std::uint32_t get_target_device_path(const ConfigPath& path,
                                               std::string& monitor_device_path) = 0;
  // SetDisplayConfig with every path and mode of `config`. Returns the Win32 code.
  virtual std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) = 0;
};

// The machine the program runs on.
TopologyMachine& system_topology_machine();

}  // namespace vorn::topology
