/*
 * Emulates an auto-reset event with a flag, a mutex and a condition variable; the flag keeps a
 * signal that comes before the wait.
 */
#include <condition_variable>
#include <mutex>

#include "renderer_host/renderer_wake_event.h"

namespace vorn::renderer_host {

struct RendererWakeEvent::Handle {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
};

RendererWakeEvent::RendererWakeEvent(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
RendererWakeEvent::~RendererWakeEvent() = default;

std::expected<std::shared_ptr<RendererWakeEvent>, std::string> RendererWakeEvent::create() {
  return std::shared_ptr<RendererWakeEvent>(new RendererWakeEvent(std::make_unique<Handle>()));
}

bool RendererWakeEvent::signal() {
  {
    // Setting the flag under the lock keeps a waiter from missing it between its check and its
    // sleep.
    std::lock_guard lock(handle_->mutex);
    handle_->signalled = true;
  }
  handle_->changed.notify_all();
  return true;
}

bool RendererWakeEvent::wait_until(core::Clock& clock, core::TimePoint deadline) {
  std::unique_lock lock(handle_->mutex);
  const bool woke =
      clock.wait_until(lock, handle_->changed, deadline, [this] { return handle_->signalled; });
  // Cleared under the lock: notify_all may wake several waiters, but one signal lets one through.
  if (woke) handle_->signalled = false;  // auto-reset
  return woke;
}

}  // namespace vorn::renderer_host
