#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "display/display.h"
#include "mapping/group_runtime.h"
#include "mapping/mapping_error.h"
#include "mapping/renderer_launch.h"

namespace vorn::mapping {

// What a renderer start needs of the world: the clock, the renderer launcher, and the display
// read of the topology re-check (with streaming-host ids). Tests put fakes in all three.
struct RendererStartEnvironment {
  core::Clock* clock;
  RendererLauncher* launcher;
  std::function<std::expected<display::DisplayList, display::DisplayReadError>()> read_displays;
};

// The steady clock, this build's launcher and read_displays with details.
RendererStartEnvironment platform_renderer_environment();

// Starts the group's renderer and waits for its first frame until `deadline`, starting it again
// after every failure the renderer marks as retryable once the topology is ready again. Leaves a
// running renderer with an open gate in `group`, or an error. After a Ready seen too late or
// while cancelled the renderer stays in the group for the caller's rollback to stop.
std::expected<void, MappingError> start_group_renderer(
    MappingGroupRuntime& group, display::Display target, display::Display source,
    core::TimePoint deadline, const std::atomic<bool>& cancel,
    const config::RenderingOptions& rendering, const RendererStartEnvironment& env);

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

// Closes the group's gate and stops its renderer (none: success). Stage "renderer-stop".
std::expected<void, MappingError> stop_group_renderer(MappingGroupRuntime& group);

// Stops a renderer whose handle has not been handed to a group.
std::expected<void, std::string> abort_renderer_start(std::atomic<bool>& stop,
                                                      RendererWakeEvent& wake,
                                                      RendererOwnerThread& owner);
// Joins an owner thread between "join enter" and "join return" traces.
std::expected<void, std::string> join_renderer_owner(RendererOwnerThread& owner);

// The first-frame time-out text for `remaining_ms` of budget, with the cleanup failure if any.
std::string first_frame_budget_error(std::int64_t remaining_ms,
                                     const std::expected<void, std::string>& cleanup);

}  // namespace vorn::mapping
