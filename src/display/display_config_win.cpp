/*
 * Carries the display-configuration interface to the Windows calls, translating between Win32
 * structures and the project's own. query_display_config converts the path and mode arrays and
 * also keeps the originals in DisplayConfig::native; set_display_config needs those originals
 * back, so a layout change starts from a queried config. Name requests share get_device_info, and
 * the GDI calls convert through from_devmode and to_devmode. read_monitor_details uses SetupAPI
 * instead: open_monitor_device finds the device node, then instance_id_of and edid_of read from it
 * while the device set is open.
 */
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "display/display_config.h"
#include "display/internal/system_display_config.h"

namespace vorn::display {
namespace {

// The record sizes Windows expects of these calls.
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);
static_assert(sizeof(DISPLAYCONFIG_ADAPTER_NAME) == 276);
static_assert(sizeof(DEVMODEW) == 220);

// GUID_DEVINTERFACE_MONITOR.
constexpr GUID kMonitorInterface = {
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};

AdapterLuid from_luid(const LUID& luid) { return {luid.LowPart, luid.HighPart}; }
LUID to_luid(AdapterLuid luid) { return {luid.low, luid.high}; }

// Copies the whole fixed array, so the result is N units long whatever the text's length: a
// 32-unit device name gives 32 units, terminator and the rest included. Code that wants the text
// alone has to stop at the first null. The cast works because WCHAR is 16 bits wide on Windows.
template <std::size_t N>
std::u16string units(const WCHAR (&array)[N]) {
  return std::u16string(reinterpret_cast<const char16_t*>(array), N);
}

std::uint32_t code_of(LONG result) { return static_cast<std::uint32_t>(result); }

PathInfo from_path(const DISPLAYCONFIG_PATH_INFO& p) {
  PathInfo path;
  path.source_adapter = from_luid(p.sourceInfo.adapterId);
  path.source_id = p.sourceInfo.id;
  // A plain 32-bit index into the mode array, because the query does not ask for virtual-mode
  // awareness; with that flag Windows packs two smaller indexes into the same field.
  path.source_mode_index = p.sourceInfo.modeInfoIdx;
  path.target_adapter = from_luid(p.targetInfo.adapterId);
  path.target_id = p.targetInfo.id;
  path.target_mode_index = p.targetInfo.modeInfoIdx;
  path.rotation = static_cast<std::uint32_t>(p.targetInfo.rotation);
  path.refresh_numerator = p.targetInfo.refreshRate.Numerator;
  path.refresh_denominator = p.targetInfo.refreshRate.Denominator;
  return path;
}

ModeInfo from_mode(const DISPLAYCONFIG_MODE_INFO& m) {
  ModeInfo mode;
  mode.info_type = static_cast<std::uint32_t>(m.infoType);
  mode.id = m.id;
  mode.adapter = from_luid(m.adapterId);
  // The mode data is a union and infoType says which member is filled, so just that member is
  // read. For other types the sizes and position keep ModeInfo's defaults.
  if (m.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
    mode.source_width = m.sourceMode.width;
    mode.source_height = m.sourceMode.height;
    mode.position_x = m.sourceMode.position.x;
    mode.position_y = m.sourceMode.position.y;
  } else if (m.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
    mode.active_width = m.targetMode.targetVideoSignalInfo.activeSize.cx;
    mode.active_height = m.targetMode.targetVideoSignalInfo.activeSize.cy;
  }
  return mode;
}

// The arrays exactly as QueryDisplayConfig filled them.
struct NativeConfig {
  // Travels inside DisplayConfig::native as an untyped pointer. set_display_config casts it back
  // to this type, so nothing else may be stored there for this backend.
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

// The initialisers are positional and must follow DeviceMode's member order; swapping two of the
// unsigned ones would still compile.
DeviceMode from_devmode(const DEVMODEW& dm) {
  return DeviceMode{
      dm.dmPosition.x,         dm.dmPosition.y,       dm.dmPelsWidth,  dm.dmPelsHeight,
      dm.dmDisplayOrientation, dm.dmDisplayFrequency, dm.dmBitsPerPel, dm.dmFields};
}

DEVMODEW to_devmode(const DeviceMode& mode) {
  DEVMODEW dm{};
  // Windows reads dmSize to learn which version of the structure it was given, and dmFields to
  // learn which members count, so members whose bit is clear can be copied without effect.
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

// Borrows the string's buffer, so the pointer is valid while `text` lives and is not modified.
LPCWSTR wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

template <class Request>
std::uint32_t get_device_info(Request& request, DISPLAYCONFIG_DEVICE_INFO_TYPE type,
                              AdapterLuid adapter, std::uint32_t id) {
  request.header.type = type;
  // Windows receives a pointer to the header alone; the type and size tell it which larger
  // structure surrounds the header and how far it may write. Each request type must therefore have
  // `header` as its first member.
  request.header.size = sizeof request;
  request.header.adapterId = to_luid(adapter);
  request.header.id = id;
  return code_of(DisplayConfigGetDeviceInfo(&request.header));
}

std::optional<std::u16string> instance_id_of(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD size = 0;
  // Expected to fail for lack of a buffer; it is made for the size it stores, which counts the
  // terminator. A size still at 0 means there is no id to read.
  SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::u16string id(size, u'\0');
  if (!SetupDiGetDeviceInstanceIdW(set, &device, reinterpret_cast<PWSTR>(id.data()), size, &size))
    return std::nullopt;
  // Cuts the terminator off: a 20-character id is read into 21 units and returned as 20.
  return id.substr(0, id.find(u'\0'));
}

std::vector<std::uint8_t> edid_of(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  // This call reports failure as INVALID_HANDLE_VALUE and not as null, so a null test would miss
  // it.
  if (key == INVALID_HANDLE_VALUE) return {};
  std::vector<std::uint8_t> edid;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, L"EDID", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_BINARY && size != 0) {
    edid.resize(size);
    // Passes the buffer's capacity in and gets the stored length back. The value may change
    // between the two queries: a shorter one trims the vector, and one that has grown fails the
    // call and leaves the result empty.
    DWORD read = size;
    if (RegQueryValueExW(key, L"EDID", nullptr, &type, edid.data(), &read) == ERROR_SUCCESS &&
        type == REG_BINARY)
      edid.resize(std::min(size, read));
    else
      edid.clear();
  }
  RegCloseKey(key);
  return edid;
}

// Fills `device` with the device node behind a monitor interface path.
bool open_monitor_device(HDEVINFO set, const std::u16string& path, SP_DEVINFO_DATA& device) {
  SP_DEVICE_INTERFACE_DATA interface_data{};
  interface_data.cbSize = sizeof interface_data;
  if (!SetupDiOpenDeviceInterfaceW(set, reinterpret_cast<PCWSTR>(path.c_str()), 0, &interface_data))
    return false;
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &interface_data, nullptr, 0, &size, nullptr);
  // Also covers a failed size query, which leaves size at 0. The buffer must hold at least the
  // fixed structure before cbSize is written into it.
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return false;
  std::vector<std::uint8_t> buffer(size);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // Windows expects the size of the fixed structure here, not that of the whole buffer, which goes
  // in as a separate argument.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  // Has to be set before the call, which checks it and then fills `device`. The interface path
  // written to the buffer is not used.
  device.cbSize = sizeof device;
  return SetupDiGetDeviceInterfaceDetailW(set, &interface_data, detail, size, nullptr, &device);
}

class WindowsDisplayConfig final : public internal::SystemDisplayConfig {
 public:
  std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                std::uint32_t& mode_count) override {
    UINT32 paths = 0;
    UINT32 modes = 0;
    const LONG result = GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes);
    path_count = paths;
    mode_count = modes;
    return code_of(result);
  }

  std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                     DisplayConfig& config) override {
    // Windows refuses null arrays, so an empty topology still gets room for one entry; more
    // entries than the caller has room for mean the topology grew in between.
    auto native = std::make_shared<NativeConfig>();
    native->paths.resize(std::max<std::size_t>(path_capacity, 1));
    native->modes.resize(std::max<std::size_t>(mode_capacity, 1));
    // The counts go in as the room available and come back as the entries filled, so they start
    // from the vectors' sizes and not from the caller's capacities.
    UINT32 path_count = static_cast<UINT32>(native->paths.size());
    UINT32 mode_count = static_cast<UINT32>(native->modes.size());
    const LONG result = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, native->paths.data(),
                                           &mode_count, native->modes.data(), nullptr);
    if (result != ERROR_SUCCESS) return code_of(result);
    // Catches the padding entry too: with a path capacity of 0 the array has room for 1, and if
    // Windows fills it the caller hears that its buffer is too small instead of receiving more
    // than it asked for.
    if (path_count > path_capacity || mode_count > mode_capacity) return kErrorInsufficientBuffer;
    native->paths.resize(path_count);
    native->modes.resize(mode_count);
    DisplayConfig filled;
    for (const DISPLAYCONFIG_PATH_INFO& p : native->paths) filled.paths.push_back(from_path(p));
    for (const DISPLAYCONFIG_MODE_INFO& m : native->modes) filled.modes.push_back(from_mode(m));
    // Moved last, since the loops above still read from the arrays. Both forms keep the same order
    // and length, which set_display_config relies on to pair modes by index.
    filled.native = std::move(native);
    config = std::move(filled);
    return kErrorSuccess;
  }

  std::uint32_t get_source_name(AdapterLuid adapter, std::uint32_t source_id,
                                std::u16string& gdi_device_name) override {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME request{};
    const auto code =
        get_device_info(request, DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, adapter, source_id);
    if (code == kErrorSuccess) gdi_device_name = units(request.viewGdiDeviceName);
    return code;
  }

  std::uint32_t get_target_name(AdapterLuid adapter, std::uint32_t target_id,
                                TargetName& name) override {
    DISPLAYCONFIG_TARGET_DEVICE_NAME request{};
    const auto code =
        get_device_info(request, DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, adapter, target_id);
    if (code != kErrorSuccess) return code;
    name.connector_instance = request.connectorInstance;
    name.friendly_name = units(request.monitorFriendlyDeviceName);
    name.monitor_device_path = units(request.monitorDevicePath);
    return code;
  }

  std::uint32_t get_adapter_name(AdapterLuid adapter,
                                 std::u16string& adapter_device_path) override {
    DISPLAYCONFIG_ADAPTER_NAME request{};
    // The adapter alone identifies this request, so the id is passed as 0.
    const auto code =
        get_device_info(request, DISPLAYCONFIG_DEVICE_INFO_GET_ADAPTER_NAME, adapter, 0);
    // Wine answers this request with ERROR_NOT_SUPPORTED. Every system that can run our driver
    // supports it, so there the adapter is simply not ours: an empty path.
    if (code == ERROR_NOT_SUPPORTED) {
      adapter_device_path.clear();
      return kErrorSuccess;
    }
    if (code == kErrorSuccess) adapter_device_path = units(request.adapterDevicePath);
    return code;
  }

  bool enum_display_settings(const std::u16string& device, std::uint32_t mode_index,
                             std::uint32_t flags, DeviceMode& mode) override {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsExW(wide(device), mode_index, &dm, flags)) return false;
    mode = from_devmode(dm);
    return true;
  }

  std::int32_t change_display_settings(const std::u16string* device, const DeviceMode* mode,
                                       std::uint32_t flags) override {
    // A null mode must reach Windows as a null pointer, not as an empty DEVMODEW: null for both
    // device and mode is the call that applies changes saved in the registry earlier.
    DEVMODEW dm = mode ? to_devmode(*mode) : DEVMODEW{};
    return ChangeDisplaySettingsExW(device ? wide(*device) : nullptr, mode ? &dm : nullptr, nullptr,
                                    flags, nullptr);
  }

  std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) override {
    const auto* held = static_cast<const NativeConfig*>(config.native.get());
    // Works on a copy, because the config is const and its arrays may be shared with other copies
    // of it, while the positions below are written in place. Without held arrays, zero paths and
    // modes are passed and Windows decides the result.
    NativeConfig native = held ? *held : NativeConfig{};
    for (std::size_t i = 0; i < native.modes.size() && i < config.modes.size(); ++i) {
      DISPLAYCONFIG_MODE_INFO& m = native.modes[i];
      if (m.infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) continue;
      // Index i names the same mode in both arrays. Source positions are the sole edits carried
      // over; a size or rate changed in `config` does not reach Windows.
      m.sourceMode.position.x = config.modes[i].position_x;
      m.sourceMode.position.y = config.modes[i].position_y;
    }
    return code_of(SetDisplayConfig(static_cast<UINT32>(native.paths.size()), native.paths.data(),
                                    static_cast<UINT32>(native.modes.size()), native.modes.data(),
                                    flags));
  }

  MonitorDetails read_monitor_details(const std::u16string& monitor_device_path) override {
    MonitorDetails details;
    HDEVINFO set = SetupDiGetClassDevsW(&kMonitorInterface, nullptr, nullptr,
                                        DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return details;
    SP_DEVINFO_DATA device{};
    // The device node belongs to the set, so both reads happen before the set is destroyed. If the
    // path cannot be opened, the details stay empty and the set is still released.
    if (open_monitor_device(set, monitor_device_path, device)) {
      details.instance_id = instance_id_of(set, device);
      details.edid = edid_of(set, device);
    }
    SetupDiDestroyDeviceInfoList(set);
    return details;
  }
};

}  // namespace

DisplayConfigApi& system_display_config() {
  static WindowsDisplayConfig api;
  return api;
}

}  // namespace vorn::display
