#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorn::gpu_sampling {

enum class LogLevel { Debug, Info, Warn, Error };

struct RendererLogRecord {
  LogLevel level;
  std::string stage;
  std::string message;
};

// One record of module "renderer" with no mapping session. The module writes only Info and
// Warn records; they reach the observer below (the diagnostics log joins here when it lands).
void log_renderer(LogLevel level, std::string_view stage, std::string message);

// While set, every record is also handed to `observer` (tests read the records with it).
void set_renderer_log_observer(std::function<void(const RendererLogRecord&)> observer);

}  // namespace vorn::gpu_sampling
