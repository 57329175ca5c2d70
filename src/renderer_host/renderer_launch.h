#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "config/group_config.h"
#include "core/channel.h"
#include "display/display.h"
#include "renderer_host/renderer_messages.h"
#include "renderer_host/renderer_wake_event.h"

namespace vorn::renderer_host {

// Everything the renderer of one start attempt gets, moved whole into its owner thread.
struct RendererStartRequest {
  display::Display source;  // the group's virtual display, the one captured
  display::Display target;  // the physical display the mirror window covers
  core::Sender<FirstFrameNotice> first_frame;
  std::shared_ptr<std::atomic<bool>> stop;         // set by the starter to ask the renderer to stop
  std::shared_ptr<RendererWakeEvent> wake;         // wakes the owner thread's message pump
  std::function<void(RendererNotice)> event_sink;  // this attempt's gate
  config::RenderingOptions rendering;
};

// What a renderer owner thread returns: nothing on a clean end, the Failed text otherwise.
using RendererOwnerResult = std::expected<void, std::string>;

// The join handle of a renderer owner thread. Its runtime id is known from the moment it exists,
// so trace lines can name the owner before it has done anything.
class RendererOwnerThread {
 public:
  // Starts one unnamed thread running `body`. A body that throws counts as ending abnormally.
  static std::expected<RendererOwnerThread, std::string> start(
      std::function<RendererOwnerResult()> body);

  RendererOwnerThread(RendererOwnerThread&&) noexcept = default;
  RendererOwnerThread& operator=(RendererOwnerThread&&) noexcept = default;
  ~RendererOwnerThread();  // joins a thread that was never joined

  // "Some(ThreadId(n))".
  std::string debug_owner() const;
  // Waits for the thread. Ended abnormally: "renderer thread panicked while stopping".
  RendererOwnerResult join();

 private:
  struct Shared;
  RendererOwnerThread(std::thread thread, std::shared_ptr<Shared> shared, std::uint64_t id);

  std::thread thread_;
  std::shared_ptr<Shared> shared_;
  std::optional<std::uint64_t> runtime_id_;
};

// The seam between the renderer start and the renderer: runs the renderer on a new owner thread.
// The mirror renderer's launcher is renderer::platform_renderer_launcher(); tests put fakes here.
class RendererLauncher {
 public:
  virtual ~RendererLauncher() = default;
  virtual std::expected<RendererOwnerThread, std::string> launch(RendererStartRequest request) = 0;
};

}  // namespace vorn::renderer_host
