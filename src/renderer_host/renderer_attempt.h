#pragma once

// One start attempt of a renderer: launch, the wait for its first frame, and the stop of an
// attempt that did not get there.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/group_config.h"
#include "core/clock.h"
#include "display/display.h"
#include "renderer_host/renderer_event_gate.h"
#include "renderer_host/renderer_handle.h"
#include "renderer_host/renderer_launch.h"

namespace vorn::renderer_host {

// What a renderer start needs of the world: the clock, the renderer launcher, and the display
// read of the topology re-check (with streaming-host ids). Tests put fakes in all three.
struct RendererStartEnvironment {
  core::Clock* clock;
  RendererLauncher* launcher;
  std::function<std::expected<display::DisplayList, display::DisplayReadError>()> read_displays;
};

// How one renderer start attempt ended.
struct RendererAttempt {
  enum class Kind { Ready, Recoverable, Fatal, Cancelled };
  Kind kind;
  std::string text;                          // Recoverable and Fatal
  std::expected<void, std::string> cleanup;  // Cancelled: the renderer's cleanup
  std::optional<RendererHandle> handle;      // Ready

  static RendererAttempt fatal(std::string text) { return {Kind::Fatal, std::move(text), {}, {}}; }
};

// One attempt whose notices go to `gate`: launches the renderer and waits until `deadline` for
// its first frame, asking `cancelled` in every 50 ms slice. Every outcome but Ready has stopped
// and joined the renderer again.
RendererAttempt run_renderer_attempt(const std::shared_ptr<RendererEventGate>& gate,
                                     const display::Display& target, const display::Display& source,
                                     core::TimePoint deadline,
                                     const std::function<bool()>& cancelled,
                                     const config::RenderingOptions& rendering,
                                     const RendererStartEnvironment& env);

// Stops a renderer whose handle has not been handed to a group.
std::expected<void, std::string> abort_renderer_start(std::atomic<bool>& stop,
                                                      RendererWakeEvent& wake,
                                                      RendererOwnerThread& owner);
// Joins an owner thread between "join enter" and "join return" traces.
std::expected<void, std::string> join_renderer_owner(RendererOwnerThread& owner);

// The first-frame time-out text for `remaining_ms` of budget, with the cleanup failure if any.
std::string first_frame_budget_error(std::int64_t remaining_ms,
                                     const std::expected<void, std::string>& cleanup);

// "; cleanup was incomplete: <text>", appended to a message whose cleanup failed.
std::string cleanup_incomplete_suffix(std::string_view text);

}  // namespace vorn::renderer_host
