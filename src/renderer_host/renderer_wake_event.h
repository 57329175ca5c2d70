#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/clock.h"

namespace vorn::renderer_host {

// The event that wakes a renderer owner thread's message pump: unnamed, auto-reset, created not
// signalled. Shared by the starter and the renderer; the handle closes with its last owner.
class RendererWakeEvent {
 public:
  // "CreateEventW(renderer wake) failed: <system text>" when the event cannot be made.
  static std::expected<std::shared_ptr<RendererWakeEvent>, std::string> create();

  RendererWakeEvent(const RendererWakeEvent&) = delete;
  RendererWakeEvent& operator=(const RendererWakeEvent&) = delete;
  ~RendererWakeEvent();

  // SetEvent. The callers ignore a failure: the stop flag is what ends the renderer.
  bool signal();
  // Waits until signalled (and resets it) or until `deadline`; true when it was signalled.
  bool wait_until(core::Clock& clock, core::TimePoint deadline);
  // What the owner thread's message wait takes: the HANDLE on Windows, the simulated machine's
  // sim::Event on Linux.
  void* native() const;

 private:
  struct Handle;
  explicit RendererWakeEvent(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// create_renderer_wake_event: the event of one renderer start attempt.
inline std::expected<std::shared_ptr<RendererWakeEvent>, std::string> create_renderer_wake_event() {
  return RendererWakeEvent::create();
}

}  // namespace vorn::renderer_host
