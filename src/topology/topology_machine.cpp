/*
 * Forwards each call of the machine interface to the display enumeration's functions or to the
 * backend functions, which the platform-specific sources define. The object holds no data, so one
 * shared instance serves every caller. Results and status codes pass through unchanged; only the
 * target path query does work of its own, turning UTF-16 into UTF-8.
 */
#include "topology/topology_machine.h"

#include "core/utf.h"
#include "topology/internal/topology_backend.h"

namespace vorn::topology {
namespace {

class SystemTopologyMachine final : public TopologyMachine {
 public:
  std::expected<display::DisplayList, display::DisplayReadError> read_displays(
      bool with_details) override {
    return display::read_displays(with_details);
  }

  bool enum_display_mode(const std::string& device, std::uint32_t index, DevMode& mode) override {
    return backend::enum_display_mode(device, index, mode);
  }

  bool enum_current_mode(const std::string& device, DevMode& mode) override {
    return backend::enum_current_mode(device, mode);
  }

  std::int32_t change_display_settings(const std::string* device, const DevMode* mode,
                                       std::uint32_t flags) override {
    return backend::change_display_settings(device, mode, flags);
  }

  std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                std::uint32_t& mode_count) override {
    return display::api::get_display_config_buffer_sizes(path_count, mode_count);
  }

  std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                     DisplayConfig& config) override {
    return backend::query_display_config(path_capacity, mode_capacity, config);
  }

  std::uint32_t get_target_device_path(const ConfigPath& path,
                                       std::string& monitor_device_path) override {
    display::api::TargetName name;
    const std::uint32_t status =
        display::api::get_target_name(path.target_adapter, path.target_id, name);
    // On failure the caller's string is left as it was, so it may be read only after a success
    // status.
    if (status != display::api::kErrorSuccess) return status;
    const std::u16string_view units(name.monitor_device_path);
    // Keeps the text before the first NUL; if there is none, find returns npos and substr takes
    // the whole view.
    monitor_device_path = core::utf16_to_utf8(units.substr(0, units.find(u'\0')));
    return status;
  }

  std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) override {
    return backend::set_display_config(config, flags);
  }
};

}  // namespace

TopologyMachine& system_topology_machine() {
  // Constructed on the first call, which the language makes thread-safe, and shared from then on.
  static SystemTopologyMachine machine;
  return machine;
}

}  // namespace vorn::topology
