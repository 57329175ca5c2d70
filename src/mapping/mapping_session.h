#pragma once

// A mapping session and its environment; session_start.cpp starts one, session_stop.cpp takes
// it apart.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/mapping_plan.h"
#include "core/clock.h"
#include "display/display.h"
#include "mapping/group_renderer.h"
#include "mapping/group_runtime.h"
#include "mapping/mapping_error.h"
#include "mapping/mapping_event.h"
#include "virtual_display/session_section.h"
#include "virtual_display/software_device.h"
#include "window_migration/window_migration.h"

namespace vorn::mapping {

// The machine a session runs on. Production: system_session_environment(); tests put fakes in
// its place and a section name of their own.
struct SessionEnvironment {
  core::Clock* clock;
  display::DisplayConfigApi* display_config;
  virtual_display::SoftwareDeviceApi* devices;
  renderer_host::RendererLauncher* renderers;
  std::string section_name;
  // Other processes' windows, with a clock of their own: a scanner's waits do not move the
  // session's time.
  window_migration::WindowEnvironment windows;

  // What a renderer start of this session uses.
  renderer_host::RendererStartEnvironment renderer_environment() const;
};

SessionEnvironment system_session_environment();

namespace internal {
struct SessionState;
}

// One running (or half-built, or stopped) mapping session. Releasing it stops it, so no session
// can leave its device or its gate behind. A move hands the whole session over and leaves the
// source empty: releasing that stops nothing.
class MappingSession {
 public:
  explicit MappingSession(SessionEnvironment environment);
  MappingSession(MappingSession&& other) noexcept;
  MappingSession& operator=(MappingSession&&) = delete;
  ~MappingSession();

  // The groups in request order; none in a moved-from session.
  const std::vector<MappingGroupRuntime>& groups() const;

 private:
  // The session's parts, for the session's own code (mapping/internal/session_state.h);
  // null once moved from.
  friend internal::SessionState* session_state(MappingSession& session);

  std::unique_ptr<internal::SessionState> state_;
};

// Validates the plan, takes the one-session gate, creates the virtual display device, waits for
// every virtual monitor in its mode, starts every mirror group's renderer and announces every
// group as ready. Any failure after the gate was taken undoes everything built so far.
std::expected<MappingSession, MappingError> start_mapping_session(
    std::vector<config::MappingGroupRequest> requests, MappingEventSink sink,
    const std::atomic<bool>& cancel, SessionEnvironment env = system_session_environment());

// The start of the `map` and `plan run` commands: never cancelled.
std::expected<MappingSession, MappingError> cli_start_mapping_session(
    std::vector<config::MappingGroupRequest> requests, MappingEventSink sink);

// Takes the session apart in its fixed order, going on after every failed step; the gate is
// released last. A second stop finds nothing and succeeds at once. Stage "stop".
std::expected<void, MappingError> stop_mapping_session(MappingSession& session, bool rollback);
std::expected<void, MappingError> cli_stop_mapping_session(MappingSession& session);

// Closes the group's gate and moves its window migration and renderer into the returned record.
MappingGroupRuntime take_recovery_group(MappingSession& session, std::uint32_t group_id);
// Puts a recovered group back; logs `observed` as "observed-at-recovery"; opens its gate when
// `open` is set.
void return_recovered_group(MappingSession& session, MappingGroupRuntime recovered,
                            std::optional<display::DisplayList> observed, bool open);

}  // namespace vorn::mapping
