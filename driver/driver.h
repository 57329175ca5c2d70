#pragma once

// The indirect display driver's logic: device and adapter, the session client that creates the
// monitors listed in the session section, their one mode, and the swap-chain drain. The host
// (the Windows driver framework, or the simulated driver host) calls the Evt* entry points.
// adapter.cpp, session_client.cpp and monitor_modes.cpp implement them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "driver/idd_host.h"
#include "driver_protocol/session_layout.h"

namespace vorn::driver {

using driver_protocol::VirtualDisplayEntry;

// The entries of a session section that passed every check, copied out of shared memory.
struct ValidatedEntries {
  std::array<VirtualDisplayEntry, driver_protocol::kMaxVirtualDisplays> entries{};
  std::uint32_t count = 0;
};

AdapterCaps MakeAdapterCaps();

// The checks of one entry; the line rate h × n of its mode must fit 32 bits.
std::optional<VirtualDisplayEntry> ValidateModeEntry(std::uint32_t connector_index,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::uint32_t numerator,
                                                     std::uint32_t denominator);
// The header and every entry; the first fault rejects the whole list.
std::optional<ValidatedEntries> ValidateSessionHeader(driver_protocol::SectionBytes section);
// Starts a write of an identity record: its sequence becomes (old | 1) + 2, always odd.
std::uint32_t BeginIdentityWrite(driver_protocol::SectionBytes section, std::uint32_t connector);
// The monitor's container: the template GUID with the connector XOR-ed into its first field.
Guid MakeContainerId(std::uint32_t connector_index);

SignalInfo FillSignalInfo(const VirtualDisplayEntry& entry, std::uint32_t v_sync_freq_divider);
MonitorMode MakeMonitorMode(const VirtualDisplayEntry& entry);
TargetMode MakeTargetMode(const VirtualDisplayEntry& entry);

class Driver {
 public:
  // `section_name` is the session section's; tests give their own.
  Driver(IddHost& host, core::Clock& clock,
         std::string_view section_name = driver_protocol::kSessionSectionName)
      : host_(host), clock_(clock), section_name_(section_name) {}

  NtStatus EvtDeviceAdd();
  // Creates the adapter on the first D0 entry only; always succeeds.
  NtStatus EvtDeviceD0Entry(WdfDevice device);
  void InitAdapter(DeviceState& state);
  NtStatus EvtIddCxAdapterInitFinished(IddCxAdapter adapter, NtStatus adapter_init_status);
  NtStatus EvtIddCxAdapterCommitModes(IddCxAdapter adapter);
  NtStatus EvtIddCxParseMonitorDescription();

  // Opens the session section and creates one monitor per listed entry, publishing each identity.
  NtStatus OpenSession(DeviceState& state);
  NtStatus CreateMonitor(DeviceState& state, const VirtualDisplayEntry& entry,
                         driver_protocol::SectionBytes section);

  // A count query (an empty buffer) only reports the count of 1.
  NtStatus EvtIddCxMonitorGetDefaultDescriptionModes(IddCxMonitor monitor,
                                                     std::span<MonitorMode> modes,
                                                     std::uint32_t* mode_count,
                                                     std::uint32_t* preferred_mode_index);
  NtStatus EvtIddCxMonitorQueryTargetModes(IddCxMonitor monitor, std::span<TargetMode> modes,
                                           std::uint32_t* mode_count);
  NtStatus EvtIddCxMonitorAssignSwapChain(IddCxMonitor monitor, IddCxSwapChain swap_chain,
                                          IddEvent* next_surface, AdapterLuid render_adapter);
  NtStatus EvtIddCxMonitorUnassignSwapChain(IddCxMonitor monitor);
  void EvtMonitorCleanup(IddCxMonitor monitor);

 private:
  IddHost& host_;
  core::Clock& clock_;
  std::string section_name_;
};

}  // namespace vorn::driver
