#include <algorithm>
#include <array>
#include <chrono>

#include "renderer_host/renderer_wake_event.h"
#include "sim/desktop_session.h"
#include "sim/windows.h"

namespace vorn::renderer_host {

// A simulated machine's event, so that the owner thread's message wait can take it with its
// queue as MsgWaitForMultipleObjectsEx takes a HANDLE.
struct RendererWakeEvent::Handle {
  std::unique_ptr<sim::Event> event;
};

RendererWakeEvent::RendererWakeEvent(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
RendererWakeEvent::~RendererWakeEvent() = default;

std::expected<std::shared_ptr<RendererWakeEvent>, std::string> RendererWakeEvent::create() {
  auto event = sim::create_event(false, false);
  if (!event)
    return std::unexpected("CreateEventW(renderer wake) failed: " + event.error().to_display());
  auto handle = std::make_unique<Handle>();
  handle->event = std::move(*event);
  return std::shared_ptr<RendererWakeEvent>(new RendererWakeEvent(std::move(handle)));
}

bool RendererWakeEvent::signal() {
  handle_->event->set();
  return true;
}

bool RendererWakeEvent::wait_until(core::Clock& clock, core::TimePoint deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
  const std::array<sim::Event*, 1> events{handle_->event.get()};
  // No wake mask: only the event ends the wait, as WaitForSingleObject.
  const auto woke = sim::msg_wait_for_multiple_objects(
      events, static_cast<std::uint32_t>(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF)), 0,
      0);
  return woke && *woke == sim::win32::kWaitObject0;
}

void* RendererWakeEvent::native() const { return handle_->event.get(); }

}  // namespace vorn::renderer_host
