#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "renderer_host/renderer_launch.h"
#include "renderer_host/renderer_wake_event.h"

namespace vorn::renderer_host {

// A running renderer of a group: what it takes to stop it. Releasing a handle that still holds
// its owner thread stops the renderer first.
class RendererHandle {
 public:
  RendererHandle(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<RendererWakeEvent> wake,
                 RendererOwnerThread owner);
  RendererHandle(RendererHandle&& other) noexcept;
  RendererHandle& operator=(RendererHandle&&) noexcept;
  ~RendererHandle();

  // Sets the stop flag and signals the wake event without waiting.
  void signal_stop();
  // The debug text of the owner thread's runtime id, "None" once stopped.
  std::string debug_owner() const;

  // request_renderer_stop: signals and joins the owner thread, once.
  std::expected<void, std::string> request_stop();

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<RendererWakeEvent> wake_;
  std::optional<RendererOwnerThread> owner_;
};

}  // namespace vorn::renderer_host
