/*
 * Sends each record to the diagnostics log and, if one is set, to an observer guarded by a mutex.
 */
#include "gpu_sampling/renderer_log.h"

#include <mutex>

#include "diagnostics/logger.h"

namespace vorn::gpu_sampling {
namespace {

std::mutex observer_mutex;
// Built on first use, so logging during static initialisation finds it ready.
std::function<void(const RendererLogRecord&)>& observer() {
  static std::function<void(const RendererLogRecord&)> instance;
  return instance;
}

}  // namespace

void log_renderer(LogLevel level, std::string_view stage, std::string message) {
  std::unique_lock lock(observer_mutex);
  const bool observed = static_cast<bool>(observer());
  lock.unlock();
  if (!observed) {  // the record may take the text
    diagnostics::log_event(level, "renderer", stage, std::nullopt, std::move(message));
    return;
  }
  diagnostics::log_event(level, "renderer", stage, std::nullopt, message);
  // Tested again because the observer may have been replaced while unlocked. It runs under the
  // lock, so it must not log through log_renderer or replace itself.
  lock.lock();
  if (observer()) observer()({level, std::string(stage), std::move(message)});
}

void set_renderer_log_observer(std::function<void(const RendererLogRecord&)> new_observer) {
  std::lock_guard lock(observer_mutex);
  observer() = std::move(new_observer);
}

}  // namespace vorn::gpu_sampling
