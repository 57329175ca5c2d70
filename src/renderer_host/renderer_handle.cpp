/*
 * Owns a started renderer by way of its owner thread, stop flag and wake event. The presence of
 * owner_ is the sole mark of a renderer still to be stopped, and the stop, move and destroy paths
 * go by it.
 */
#include "renderer_host/renderer_handle.h"

#include "renderer_host/renderer_attempt.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::renderer_host {

RendererHandle::RendererHandle(std::shared_ptr<std::atomic<bool>> stop,
                               std::shared_ptr<RendererWakeEvent> wake, RendererOwnerThread owner)
    : stop_(std::move(stop)), wake_(std::move(wake)), owner_(std::move(owner)) {}

RendererHandle::RendererHandle(RendererHandle&& other) noexcept
    : stop_(std::move(other.stop_)),
      wake_(std::move(other.wake_)),
      owner_(std::move(other.owner_)) {
  // A moved-from optional still counts as filled. Without the reset the source's destructor would
  // try to stop the renderer through its emptied pointers.
  other.owner_.reset();
}

RendererHandle& RendererHandle::operator=(RendererHandle&& other) noexcept {
  // Assigning a handle to itself must not stop its renderer. Otherwise the current one is joined
  // before its members are replaced.
  if (this != &other) {
    (void)request_stop();
    stop_ = std::move(other.stop_);
    wake_ = std::move(other.wake_);
    owner_ = std::move(other.owner_);
    other.owner_.reset();
  }
  return *this;
}

RendererHandle::~RendererHandle() { (void)request_stop(); }

void RendererHandle::signal_stop() {
  if (!owner_) return;
  stop_->store(true);
  wake_->signal();
}

std::string RendererHandle::debug_owner() const { return owner_ ? owner_->debug_owner() : "None"; }

std::expected<void, std::string> RendererHandle::request_stop() {
  if (!owner_) return {};
  trace_renderer_lifecycle("request-stop owner=" + owner_->debug_owner());
  signal_stop();
  auto joined = join_renderer_owner(*owner_);
  // Makes a second call return success at once.
  owner_.reset();
  return joined;
}

}  // namespace vorn::renderer_host
