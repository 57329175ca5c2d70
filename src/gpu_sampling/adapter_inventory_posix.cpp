#include "gpu_sampling/gpu_probe.h"

namespace vorn::gpu_sampling {

// The simulated machine renders on the CPU, which the system sees as one software adapter.
// Stand-in until the simulated machine describes its adapters.
AdapterInventory inspect_adapter_memory() {
  return std::vector<AdapterMemory>{{"VORN simulated render device", true, std::nullopt}};
}

}  // namespace vorn::gpu_sampling
