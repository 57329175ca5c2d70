#pragma once

// The start of a group's renderer with its retries, and its stop.

#include <atomic>
#include <expected>

#include "core/clock.h"
#include "display/display.h"
#include "mapping/group_runtime.h"
#include "mapping/mapping_error.h"
#include "renderer_host/renderer_attempt.h"

namespace vorn::mapping {

// Starts the group's renderer and waits for its first frame until `deadline`, starting it again
// after every failure the renderer marks as retryable once the topology is ready again. Leaves a
// running renderer with an open gate in `group`, or an error. After a Ready seen too late or
// while cancelled the renderer stays in the group for the caller's rollback to stop.
std::expected<void, MappingError> start_group_renderer(
    MappingGroupRuntime& group, display::Display target, display::Display source,
    core::TimePoint deadline, const std::atomic<bool>& cancel,
    const config::RenderingOptions& rendering, const renderer_host::RendererStartEnvironment& env);

// Closes the group's gate and stops its renderer (none: success). Stage "renderer-stop".
std::expected<void, MappingError> stop_group_renderer(MappingGroupRuntime& group);

}  // namespace vorn::mapping
