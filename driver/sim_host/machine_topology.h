#pragma once

#include <string>

#include "driver/sim_host/sim_idd_host.h"
#include "sim/machine_stamp.h"

namespace vorn::driver::sim_host {

// The simulated machine of VORN_SIM_ROOT as the driver host's topology: the device's adapter
// (with the given device interface path) and one monitor per arrived virtual display.
class MachineTopology final : public SimTopology {
 public:
  explicit MachineTopology(std::string adapter_device_path)
      : adapter_path_(std::move(adapter_device_path)) {}

  std::expected<MonitorArrival, NtStatus> add_monitor(const VirtualDisplayEntry& entry) override;
  void remove_monitors(std::span<const std::uint32_t> connector_indexes) override;
  std::optional<std::int32_t> injected_failure(std::string_view call) override;
  // A change of the machine, or any refresh while one of this host's monitors animates
  // (desktop.<monitor>.animate_percent). Windows moving over them are not looked at: nothing
  // reads the frames the host hands out.
  bool desktops_changed() override;

 private:
  std::string adapter_path_;
  sim::MachineStamp stamp_;  // the machine file at the last look
  bool animating_ = false;
};

// The simulated monitor name of a virtual display, as vorn_simctl shows it.
std::string virtual_monitor_name(std::uint32_t connector_index);

}  // namespace vorn::driver::sim_host
