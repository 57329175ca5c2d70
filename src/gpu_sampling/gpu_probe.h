#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::gpu_sampling {

// What the probe learns about one graphics adapter, in enumeration order.
struct AdapterMemory {
  std::string description;
  bool software = false;
  std::optional<bool> unified;  // empty for software adapters and when it could not be inspected
};

using AdapterInventory = std::expected<std::vector<AdapterMemory>, std::string>;

// Backend: every adapter with its memory architecture (Windows: DXGI and a Direct3D 11 device
// per hardware adapter; Linux: the simulated machine's adapters). The error is the failed
// call's text. A single adapter that cannot be inspected is logged and left unknown.
AdapterInventory inspect_adapter_memory();

struct SamplingDefault {
  bool high_performance = true;
  std::string details;
};

// High performance unless some hardware adapter has memory of its own (unified = false);
// failed inspection, no adapters, software or unified-memory adapters all give true.
SamplingDefault decide_sampling_default(const AdapterInventory& inventory);

// The text of the probe's one Info record.
std::string sampling_default_log_text(const SamplingDefault& decision);

// The Warn text for an adapter whose memory architecture could not be read.
std::string inspection_warning_text(std::string_view description, std::string_view error);

// The default for an unset high_performance_sampling: probed on the first call (concurrent first
// callers wait for that one run) and kept for the life of the process.
bool probe_high_performance_sampling();

}  // namespace vorn::gpu_sampling
