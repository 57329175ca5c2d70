#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "diagnostics/record.h"

namespace vorn::gpu_sampling {

using LogLevel = diagnostics::Level;

struct RendererLogRecord {
  LogLevel level;
  std::string stage;
  std::string message;
};

// One record of module "renderer" with no mapping session, written to the diagnostics log.
// The module writes only Info and Warn records.
void log_renderer(LogLevel level, std::string_view stage, std::string message);

// While set, every record is also handed to `observer` (tests read the records with it).
void set_renderer_log_observer(std::function<void(const RendererLogRecord&)> observer);

}  // namespace vorn::gpu_sampling
