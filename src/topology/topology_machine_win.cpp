/*
 * Calls the Windows display functions and converts between their structures and the portable ones.
 * Mode calls translate a single DEVMODEW each way. A configuration query keeps the native arrays
 * inside the portable result, and a later set call copies them and overlays the source positions,
 * so a configuration should come from query_display_config before it is passed to
 * set_display_config.
 */
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/win_text.h"
#include "topology/internal/topology_backend.h"

namespace vorn::topology {
namespace {

// The arrays exactly as QueryDisplayConfig filled them.
struct NativeConfig {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

DevMode from_native(const DEVMODEW& dm) {
  return DevMode{dm.dmPosition.x,         dm.dmPosition.y,       dm.dmPelsWidth,  dm.dmPelsHeight,
                 dm.dmDisplayOrientation, dm.dmDisplayFrequency, dm.dmBitsPerPel, dm.dmFields};
}

DEVMODEW to_native(const DevMode& mode) {
  DEVMODEW dm{};
  // Windows reads dmSize to tell which version of the structure it was given, so it must be set
  // before the call.
  dm.dmSize = sizeof dm;
  dm.dmFields = mode.fields;
  dm.dmPosition.x = mode.position_x;
  dm.dmPosition.y = mode.position_y;
  dm.dmPelsWidth = mode.pels_width;
  dm.dmPelsHeight = mode.pels_height;
  dm.dmDisplayOrientation = mode.display_orientation;
  dm.dmDisplayFrequency = mode.display_frequency;
  dm.dmBitsPerPel = mode.bits_per_pel;
  return dm;
}

bool enum_settings(const std::string& device, DWORD index, DWORD flags, DevMode& mode) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  const std::wstring name = platform::to_wide(device);
  // A false return covers both a failed call and an index past the last mode; `mode` is then
  // unchanged.
  if (!EnumDisplaySettingsExW(name.c_str(), index, &dm, flags)) return false;
  mode = from_native(dm);
  return true;
}

std::uint32_t code_of(LONG status) { return static_cast<std::uint32_t>(status); }

}  // namespace

namespace backend {

bool enum_display_mode(const std::string& device, std::uint32_t index, DevMode& mode) {
  return enum_settings(device, index, EDS_ROTATEDMODE, mode);
}

bool enum_current_mode(const std::string& device, DevMode& mode) {
  return enum_settings(device, ENUM_CURRENT_SETTINGS, 0, mode);
}

std::int32_t change_display_settings(const std::string* device, const DevMode* mode,
                                     std::uint32_t flags) {
  const std::wstring name = device ? platform::to_wide(*device) : std::wstring();
  DEVMODEW dm = mode ? to_native(*mode) : DEVMODEW{};
  // A null device and mode must reach Windows as null pointers, not as an empty name and a zeroed
  // structure: that pair asks it to apply the stored settings.
  return ChangeDisplaySettingsExW(device ? name.c_str() : nullptr, mode ? &dm : nullptr, nullptr,
                                  flags, nullptr);
}

std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                   DisplayConfig& config) {
  auto native = std::make_shared<NativeConfig>();
  native->paths.resize(path_capacity);
  native->modes.resize(mode_capacity);
  // The counts go in as capacities and come back as the number of entries written.
  UINT32 path_count = path_capacity;
  UINT32 mode_count = mode_capacity;
  const LONG status = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, native->paths.data(),
                                         &mode_count, native->modes.data(), nullptr);
  if (status != ERROR_SUCCESS) return code_of(status);
  // Cut to the returned counts, so that the set call passes on no unfilled entries and index i
  // means the same mode in both arrays.
  native->paths.resize(path_count);
  native->modes.resize(mode_count);
  config = DisplayConfig{};
  for (const DISPLAYCONFIG_PATH_INFO& p : native->paths) {
    const LUID adapter = p.targetInfo.adapterId;
    config.paths.push_back(
        ConfigPath{{adapter.LowPart, adapter.HighPart}, p.targetInfo.id, p.sourceInfo.modeInfoIdx});
  }
  for (const DISPLAYCONFIG_MODE_INFO& m : native->modes) {
    // The mode data is a union chosen by infoType; sourceMode may be read only for a source entry,
    // so the others report position 0, 0.
    const bool source = m.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
    config.modes.push_back(ConfigMode{static_cast<std::uint32_t>(m.infoType),
                                      source ? m.sourceMode.position.x : 0,
                                      source ? m.sourceMode.position.y : 0});
  }
  config.native = std::move(native);
  return ERROR_SUCCESS;
}

std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) {
  const auto* held = static_cast<const NativeConfig*>(config.native.get());
  // Works on a copy, so the caller's configuration keeps the arrays as they were queried. The cast
  // relies on `native` holding the NativeConfig that query_display_config stored; without one,
  // empty arrays are passed.
  NativeConfig native = held ? *held : NativeConfig{};
  for (std::size_t i = 0; i < native.modes.size() && i < config.modes.size(); ++i) {
    DISPLAYCONFIG_MODE_INFO& m = native.modes[i];
    // Target entries share the union's storage, so writing a position into one would overwrite its
    // target data.
    if (m.infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) continue;
    m.sourceMode.position.x = config.modes[i].position_x;
    m.sourceMode.position.y = config.modes[i].position_y;
  }
  return code_of(SetDisplayConfig(static_cast<UINT32>(native.paths.size()), native.paths.data(),
                                  static_cast<UINT32>(native.modes.size()), native.modes.data(),
                                  flags));
}

}  // namespace backend
}  // namespace vorn::topology
