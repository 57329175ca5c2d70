/*
 * Puts a Win32 event behind the shared wake-event interface. signal sets it, and a successful
 * wait, here or on native(), consumes the signal.
 */
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform/system_error.h"
#include "platform/unique_handle_win.h"
#include "renderer_host/renderer_wake_event.h"

namespace vorn::renderer_host {

struct RendererWakeEvent::Handle {
  platform::UniqueHandle event;
};

RendererWakeEvent::RendererWakeEvent(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
RendererWakeEvent::~RendererWakeEvent() = default;

std::expected<std::shared_ptr<RendererWakeEvent>, std::string> RendererWakeEvent::create() {
  platform::UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!event) {
    // Read at once, before another Win32 call can replace the last error.
    return std::unexpected("CreateEventW(renderer wake) failed: " +
                           platform::SystemError::last_win32().to_display());
  }
  auto handle = std::make_unique<Handle>();
  handle->event = std::move(event);
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<RendererWakeEvent>(new RendererWakeEvent(std::move(handle)));
}

bool RendererWakeEvent::signal() { return SetEvent(handle_->event.get()) != FALSE; }

bool RendererWakeEvent::wait_until(core::Clock& clock, core::TimePoint deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
  // A passed deadline gives a negative count. Without the lower bound, -1 would become 0xFFFFFFFF,
  // which is INFINITE; 0 only polls.
  const DWORD ms = static_cast<DWORD>(std::max<std::int64_t>(0, left.count()));
  // A timeout and a failed wait both give false.
  return WaitForSingleObject(handle_->event.get(), ms) == WAIT_OBJECT_0;
}

void* RendererWakeEvent::native() const { return handle_->event.get(); }

}  // namespace vorn::renderer_host
