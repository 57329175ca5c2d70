/*
 * Decides whether high-performance sampling is the default, by folding the adapter inventory into
 * one flag and a line of detail text. The per-adapter loop both clears the flag and builds the
 * text, so the log shows the evidence behind the result. The process-wide entry runs inspection,
 * decision and logging in that order, once, and then answers from its stored flag.
 */
#include "gpu_sampling/gpu_probe.h"

#include "gpu_sampling/renderer_log.h"

namespace vorn::gpu_sampling {
namespace {

std::string_view text_of(bool value) { return value ? "true" : "false"; }

std::string text_of(const std::optional<bool>& value) {
  if (!value) return "None";
  return *value ? "Some(true)" : "Some(false)";
}

}  // namespace

SamplingDefault decide_sampling_default(const AdapterInventory& inventory) {
  if (!inventory) return {true, "probe failed: " + inventory.error()};
  SamplingDefault decision;
  for (const AdapterMemory& adapter : *inventory) {
    // An empty `unified` does not compare equal to false, so an adapter of unknown architecture
    // leaves the default at true.
    if (!adapter.software && adapter.unified == false) decision.high_performance = false;
    if (!decision.details.empty()) decision.details += "; ";
    decision.details += adapter.description;
    decision.details += ": software=";
    decision.details += text_of(adapter.software);
    decision.details += ", unified=";
    decision.details += text_of(adapter.unified);
  }
  return decision;
}

std::string sampling_default_log_text(const SamplingDefault& decision) {
  return "high-performance=" + std::string(text_of(decision.high_performance)) + "; " +
         decision.details;
}

std::string inspection_warning_text(std::string_view description, std::string_view error) {
  return "could not inspect memory architecture for " + std::string(description) + ": " +
         std::string(error);
}

bool probe_high_performance_sampling() {
  static const bool high_performance = [] {
    const SamplingDefault decision = decide_sampling_default(inspect_adapter_memory());
    log_renderer(LogLevel::Info, "sampling-default", sampling_default_log_text(decision));
    return decision.high_performance;
  }();
  return high_performance;
}

}  // namespace vorn::gpu_sampling
