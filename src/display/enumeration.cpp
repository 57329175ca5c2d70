/*
 * Turns the display topology reported by a DisplayConfigApi into Display rows, one for each path
 * with a usable source mode. read_displays repeats read_displays_once while the error is
 * transient. Each pass queries the topology, then read_path joins the names, modes, current
 * desktop settings and, on request, the EDID details of a path. One failing call ends the whole
 * pass, so callers get no partial list. PassQueries lives for a single pass, so a retry asks again
 * about adapters and published identities.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/utf.h"
#include "display/display.h"
#include "display/edid.h"
#include "display/sunshine_id.h"
#include "driver_protocol/identities.h"

namespace vorn::display {
namespace {

constexpr int kMaxQueries = 3;
constexpr int kMaxPasses = 5;
// Five passes have four waits between them, so retrying adds about 80 ms of sleep at most.
constexpr auto kRetryDelay = std::chrono::milliseconds(20);

// Cuts the text at its first null unit. Without one, find returns npos and substr keeps
// everything.
std::u16string units_of(std::u16string_view units) {
  return std::u16string(units.substr(0, units.find(u'\0')));
}

DisplayReadError call_failed(std::string_view label, std::uint32_t code) {
  return DisplayReadError::failure(std::string(label) + " failed with Win32 error " +
                                   std::to_string(code));
}

// The sizes and the data come from two separate calls, so a display change between them can make
// the buffers too small. Each attempt therefore asks for the sizes again instead of reusing the
// old ones.
std::expected<DisplayConfig, DisplayReadError> query_topology(DisplayConfigApi& api) {
  for (int query = 0; query < kMaxQueries; ++query) {
    std::uint32_t path_count = 0;
    std::uint32_t mode_count = 0;
    if (auto code = api.get_display_config_buffer_sizes(path_count, mode_count);
        code != kErrorSuccess)
      return std::unexpected(call_failed("GetDisplayConfigBufferSizes", code));
    DisplayConfig topology;
    const auto code = api.query_display_config(path_count, mode_count, topology);
    if (code == kErrorInsufficientBuffer) continue;  // the topology changed in between
    if (code != kErrorSuccess) return std::unexpected(call_failed("QueryDisplayConfig", code));
    return topology;
  }
  // Reached only when every query found its buffers too small; other errors have already returned.
  return std::unexpected(
      DisplayReadError::failure("display topology kept changing while it was read"));
}

// The result points into topology.modes, so it is valid only while that topology lives unchanged.
// An index past the end, as for a path without a mode, gives null, and the type check keeps
// callers from reading source fields out of a target mode or the reverse.
const ModeInfo* mode_of_type(const DisplayConfig& topology, std::uint32_t index,
                             std::uint32_t type) {
  if (index >= topology.modes.size() || topology.modes[index].info_type != type) return nullptr;
  return &topology.modes[index];
}

bool is_quarter_turn(std::uint32_t path_rotation) {
  return path_rotation == kRotationRotate90 || path_rotation == kRotationRotate270;
}

// The cast takes orientations 0 to 3 as values of core::Rotation, so the two numberings must stay
// the same. Larger values become Deg0.
core::Rotation rotation_of_orientation(std::uint32_t orientation) {
  return orientation <= 3 ? static_cast<core::Rotation>(orientation) : core::Rotation::Deg0;
}

// The hardware id can appear with "#" or with backslashes as separators, so both forms are looked
// for. The path is lowercased first, so the literals here must stay lowercase to match.
bool is_virtual_adapter(std::string_view adapter_device_path) {
  const std::string lower = core::ascii_lowercase(adapter_device_path);
  return lower.find("swd#vorn#virtualdisplay-01") != std::string::npos ||
         lower.find("swd\\vorn\\virtualdisplay-01") != std::string::npos;
}

using Identities = std::vector<driver_protocol::DriverIdentity>;

// What one pass asks once and keeps for all of its paths: whether an adapter is our virtual
// display device (many paths share an adapter), and the identities the driver has published
// (read at the first virtual display; every read opens the driver's session section).
class PassQueries {
 public:
  explicit PassQueries(DisplayConfigApi& api) : api_(api) {}

  // Answers from the cache when this adapter was seen earlier in the pass. Only successful answers
  // are stored; an error goes back to the caller and ends the pass.
  std::expected<bool, DisplayReadError> is_virtual(AdapterLuid adapter) {
    for (const auto& [luid, is_virtual] : adapters_)
      if (luid == adapter) return is_virtual;
    std::u16string adapter_path;
    if (auto code = api_.get_adapter_name(adapter, adapter_path); code != kErrorSuccess)
      return std::unexpected(call_failed("DisplayConfigGetDeviceInfo(adapter)", code));
    const bool is_virtual = is_virtual_adapter(text_of(adapter_path));
    adapters_.emplace_back(adapter, is_virtual);
    return is_virtual;
  }

  // The pointer refers to the list kept in this object and must not outlive it. An empty list also
  // counts as read, so identities published later in the same pass go unseen until the next pass
  // builds a new PassQueries.
  std::expected<const Identities*, DisplayReadError> identities() {
    if (!identities_) {
      auto identities = api_.read_driver_identities();
      if (!identities) return std::unexpected(DisplayReadError::failure(identities.error()));
      identities_ = std::move(*identities);
    }
    return &*identities_;
  }

 private:
  DisplayConfigApi& api_;
  std::vector<std::pair<AdapterLuid, bool>> adapters_;
  std::optional<Identities> identities_;
};

// Finds the connector whose published identity has the path's target adapter, both LUID halves,
// and target id. Target ids alone are not enough, since they are told apart only within an
// adapter. A missing match is reported as identity_pending and not as a plain failure, because the
// driver may publish the record a moment later.
std::expected<std::uint32_t, DisplayReadError> published_connector(PassQueries& pass,
                                                                   const PathInfo& path) {
  auto identities = pass.identities();
  if (!identities) return std::unexpected(identities.error());
  for (const driver_protocol::DriverIdentity& identity : **identities) {
    if (identity.adapter_luid_low == path.target_adapter.low &&
        identity.adapter_luid_high == path.target_adapter.high &&
        identity.target_id == path.target_id)
      return identity.connector_index;
  }
  // Eight hex digits, a colon, eight more digits and the terminating null make 18.
  char adapter[18];
  // The signed high part is cast because %x expects an unsigned value; -1 prints as ffffffff.
  std::snprintf(adapter, sizeof adapter, "%08x:%08x",
                static_cast<std::uint32_t>(path.target_adapter.high), path.target_adapter.low);
  return std::unexpected(DisplayReadError::identity_pending(
      std::string("driver has not published the Windows target identity: adapter=") + adapter +
      " target=" + std::to_string(path.target_id)));
}

// Empty text and text made only of white space give false, which sends display_name to its
// fallbacks.
bool has_visible_character(std::string_view text) {
  bool visible = false;
  core::for_each_code_point(text, [&](char32_t c, std::string_view) {
    const bool space = c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 ||
                       c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                       c == 0x202F || c == 0x205F || c == 0x3000;
    visible = visible || !space;
  });
  return visible;
}

// Prefers the friendly name, then the diagonal, then the device name. The diagonal comes from the
// row's physical size: 600 by 340 mm is about 689.6 mm, or "27.2-inch display".
std::string display_name(const std::string& friendly_name, const Display& row) {
  if (has_visible_character(friendly_name)) return friendly_name;
  if (row.physical_width_mm && row.physical_height_mm) {
    const double inches = std::hypot(*row.physical_width_mm, *row.physical_height_mm) / 25.4;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f-inch display", inches);
    return text;
  }
  return row.device_name;
}

// An empty EDID is no error here: parse_edid then leaves the size and refresh unset, and the id is
// made from the monitor device path instead.
void add_details(DisplayConfigApi& api, const std::u16string& monitor_device_path, Display& row) {
  const MonitorDetails details = api.read_monitor_details(monitor_device_path);
  const EdidInfo edid = parse_edid(details.edid);
  row.physical_width_mm = edid.width_mm;
  row.physical_height_mm = edid.height_mm;
  row.preferred_refresh_millihz = edid.preferred_refresh_millihz;
  row.sunshine_id =
      sunshine_id(sunshine_name_bytes(details.edid, details.instance_id, monitor_device_path));
}

// One row for a path, nothing for a path without a usable source mode, or the error that ends
// the pass.
std::expected<std::optional<Display>, DisplayReadError> read_path(DisplayConfigApi& api,
                                                                  const DisplayConfig& topology,
                                                                  const PathInfo& path,
                                                                  PassQueries& pass,
                                                                  bool with_details) {
  std::u16string source_name;
  if (auto code = api.get_source_name(path.source_adapter, path.source_id, source_name);
      code != kErrorSuccess)
    return std::unexpected(call_failed("DisplayConfigGetDeviceInfo(source)", code));
  TargetName target;
  if (auto code = api.get_target_name(path.target_adapter, path.target_id, target);
      code != kErrorSuccess)
    return std::unexpected(call_failed("DisplayConfigGetDeviceInfo(target)", code));
  auto is_virtual = pass.is_virtual(path.source_adapter);
  if (!is_virtual) return std::unexpected(is_virtual.error());

  // The calls above come first, so their failure ends the pass even for a path that would give no
  // row here.
  const ModeInfo* source = mode_of_type(topology, path.source_mode_index, kModeInfoTypeSource);
  if (!source) return std::nullopt;

  Display row;
  row.device_name = text_of(source_name);
  const ModeInfo* target_mode = mode_of_type(topology, path.target_mode_index, kModeInfoTypeTarget);
  if (target_mode && target_mode->active_width != 0 && target_mode->active_height != 0) {
    row.native_width = target_mode->active_width;
    row.native_height = target_mode->active_height;
  } else {
    // The source size is that of the rotated desktop, so a quarter turn is undone to get the
    // panel's own size: a 1080 by 1920 source rotated by 90 degrees gives 1920 by 1080.
    const bool swap = is_quarter_turn(path.rotation);
    row.native_width = swap ? source->source_height : source->source_width;
    row.native_height = swap ? source->source_width : source->source_height;
  }

  auto mode = read_current_mode(api, row.device_name);
  if (!mode) return std::unexpected(DisplayReadError::failure(mode.error()));
  // Right and bottom are one past the last pixel: a display at x -1920 with width 1920 ends at 0,
  // where its neighbour begins.
  row.rect = {mode->position_x, mode->position_y,
              mode->position_x + static_cast<std::int32_t>(mode->pels_width),
              mode->position_y + static_cast<std::int32_t>(mode->pels_height)};
  row.rotation = rotation_of_orientation(mode->display_orientation);
  // Windows places the primary display's top left corner at the desktop origin.
  row.primary = mode->position_x == 0 && mode->position_y == 0;

  row.virtual_display = *is_virtual;
  if (row.virtual_display) {
    // A virtual display without a published identity ends the pass with an error instead of being
    // left out, so the list is not silently short.
    auto connector = published_connector(pass, path);
    if (!connector) return std::unexpected(connector.error());
    row.connector_index = *connector;
    row.id = "vorn:connector:" + std::to_string(row.connector_index);
  } else {
    row.connector_index = target.connector_instance;
    row.id = text_of(target.monitor_device_path);
  }

  // Without a monitor path there is nothing to look details up by, so the row keeps its detail
  // fields unset even when details were asked for.
  const std::u16string monitor_path = units_of(target.monitor_device_path);
  if (with_details && !monitor_path.empty()) add_details(api, monitor_path, row);
  // Must follow add_details, because the fallback name is built from the physical size. Without
  // details, a display with no friendly name is called by its device name.
  row.name = display_name(text_of(target.friendly_name), row);
  row.refresh_numerator = path.refresh_numerator;
  row.refresh_denominator = path.refresh_denominator;
  return row;
}

}  // namespace

std::expected<DisplayList, DisplayReadError> read_displays_once(bool with_details,
                                                                DisplayConfigApi& api) {
  auto topology = query_topology(api);
  if (!topology) return std::unexpected(topology.error());
  DisplayList rows;
  PassQueries pass(api);
  for (const PathInfo& path : topology->paths) {
    auto row = read_path(api, *topology, path, pass, with_details);
    if (!row) return std::unexpected(row.error());
    // The outer result has been checked; the inner optional is empty for a path without a source
    // mode, which is skipped. A successful list can therefore be empty.
    if (*row) rows.push_back(std::move(**row));
  }
  return rows;
}

std::expected<DisplayList, DisplayReadError> read_displays(bool with_details, DisplayConfigApi& api,
                                                           core::Clock& clock) {
  for (int pass = 1;; ++pass) {
    auto rows = read_displays_once(with_details, api);
    // Success and lasting errors return at once, and the last pass returns its error even if it is
    // transient. This return is the loop's only way out.
    if (rows || !rows.error().is_transient() || pass == kMaxPasses) return rows;
    clock.sleep_for(kRetryDelay);
  }
}

std::expected<DisplayList, DisplayReadError> read_displays(bool with_details, core::Clock& clock) {
  return read_displays(with_details, system_display_config(), clock);
}

std::expected<DisplayList, DisplayReadError> read_displays(bool with_details) {
  return read_displays(with_details, core::steady_clock());
}

std::expected<DisplayList, DisplayReadError> list_displays() { return read_displays(true); }

// Asks for the settings in use now, not for an entry of the mode list. The name arrives as UTF-8
// and is converted because the display API takes UTF-16.
std::expected<DeviceMode, std::string> read_current_mode(DisplayConfigApi& api,
                                                         std::string_view device_name) {
  DeviceMode mode;
  const std::u16string name = core::utf8_to_utf16(device_name);
  if (!api.enum_display_settings(name, kEnumCurrentSettings, 0, mode))
    return std::unexpected("could not read current desktop mode for " + std::string(device_name));
  return mode;
}

}  // namespace vorn::display
