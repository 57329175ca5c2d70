#pragma once

// The displays as Windows reports them: display.cpp holds the rows' texts and operations,
// enumeration.cpp reads them through the display-configuration seam.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/rotation.h"
#include "display/display_config.h"

namespace vorn::display {

// A desktop rectangle in virtual-desktop pixels (RECT).
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One active display of the topology.
struct Display {
  // A virtual display: "vorn:connector:<n>". A physical one: its monitor device path.
  std::string id;
  std::uint32_t connector_index = 0;
  // The streaming-host identity; only read with details, absent when it cannot be computed.
  std::optional<std::string> sunshine_id;
  std::string name;
  std::string device_name;  // GDI device name of the path's source
  Rect rect;
  std::uint32_t native_width = 0;
  std::uint32_t native_height = 0;
  // From the EDID; both present or both absent.
  std::optional<double> physical_width_mm;
  std::optional<double> physical_height_mm;
  std::optional<std::uint32_t> preferred_refresh_millihz;
  core::Rotation rotation = core::Rotation::Deg0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
  bool primary = false;
  bool virtual_display = false;

  friend bool operator==(const Display&, const Display&) = default;
  std::string to_debug() const;
};

// The failure of one read. `IdentityPending` (a virtual display whose target identity the
// driver has not published) is returned at once; a `Failure` is worth another try.
class DisplayReadError {
 public:
  enum class Kind { IdentityPending, Failure };

  static DisplayReadError identity_pending(std::string message) {
    return {Kind::IdentityPending, std::move(message)};
  }
  static DisplayReadError failure(std::string message) {
    return {Kind::Failure, std::move(message)};
  }

  Kind kind() const { return kind_; }
  bool is_transient() const { return kind_ == Kind::Failure; }
  const std::string& message() const { return message_; }

  std::string to_display() const { return message_; }
  std::string to_debug() const;

  friend bool operator==(const DisplayReadError&, const DisplayReadError&) = default;

 private:
  DisplayReadError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

using DisplayList = std::vector<Display>;

// Reads the active displays in the order Windows returns the paths. Up to five passes 20 ms
// apart while a pass fails transiently. Without details the EDID, instance id and
// streaming-host id are not read. The overloads without `api` read the system's displays.
std::expected<DisplayList, DisplayReadError> read_displays(bool with_details, DisplayConfigApi& api,
                                                           core::Clock& clock);
std::expected<DisplayList, DisplayReadError> read_displays(bool with_details, core::Clock& clock);
std::expected<DisplayList, DisplayReadError> read_displays(bool with_details);

// read_displays of the system with details.
std::expected<DisplayList, DisplayReadError> list_displays();

// One pass of the enumeration, without retries.
std::expected<DisplayList, DisplayReadError> read_displays_once(
    bool with_details, DisplayConfigApi& api = system_display_config());

// The one physical display `id` names (ASCII case-insensitively), or the reason there is none.
std::expected<Display, std::string> resolve_physical_display(const DisplayList& displays,
                                                             std::string_view id);

// The current desktop mode of a GDI device, or "could not read current desktop mode for <name>".
std::expected<DeviceMode, std::string> read_current_mode(DisplayConfigApi& api,
                                                         std::string_view device_name);

// Row operations over a consumed list.
std::vector<Rect> desktop_rects(DisplayList displays);
std::optional<Display> find_virtual_display(DisplayList displays, std::uint32_t connector_index);
DisplayList physical_displays(DisplayList displays);

}  // namespace vorn::display
