/*
 * Starts a mapping session and lends single groups to recovery. The start first validates the plan
 * and resolves the targets, which needs no undo, then takes the session gate and moves it into a
 * session object. From there each finished part is stored in the session at once, because the
 * rollback can only take apart what it finds there. build_session adds the device, the topology,
 * the renderers and the window scanners in that order, and the groups are announced only after all
 * of it succeeded. Requests, groups and virtual displays are matched by index, so their order must
 * stay the same throughout.
 */
#include <chrono>

#include "driver_protocol/session_layout.h"
#include "mapping/internal/session_state.h"
#include "mapping/mapping_session.h"
#include "mapping/plan_validation.h"
#include "renderer/renderer_launch.h"
#include "topology/topology_apply.h"
#include "topology/topology_log.h"
#include "window_migration/window_migration.h"

namespace vorn::mapping {

using renderer_host::RendererEventGate;
using renderer_host::RendererStartEnvironment;
using topology::apply_virtual_topology;
using topology::log_topology_snapshot;
namespace {

using namespace std::chrono_literals;

// Each mirror group's first frame must be in within this much of the start reaching it.
constexpr core::Duration kFirstFrameBudget = 10s;
// SwDeviceCreate's HRESULT when the creation was cancelled (ERROR_CANCELLED).
constexpr std::uint32_t kHResultCancelled = 0x800704C7;

// Null stands for a group without a mirror target. The pointer reaches into the request, so it is
// valid only while the request lives unchanged.
const std::string* mirror_target(const config::MappingGroupRequest& request) {
  const auto* mirror = std::get_if<config::MappingRoute::Mirror>(&request.route.value);
  return mirror ? &mirror->target : nullptr;
}

// Stops the half-built session and hands back the error that caused it. A failing stop does not
// replace that error; its text is appended and the error is marked as an incomplete cleanup.
std::unexpected<MappingError> roll_back(MappingSession& session, MappingError error) {
  if (auto stopped = stop_mapping_session(session, true); !stopped) {
    error.note_rollback_failure(stopped.error());
  }
  return std::unexpected(std::move(error));
}

// Fills in what the request alone can tell. The source, device name and streaming id stay empty
// until build_session knows the virtual displays. The gate exists from the start, bound to the
// sink and the group id, so code that closes it needs no null check.
MappingGroupRuntime new_group(const config::MappingGroupRequest& request,
                              const MappingEventSink& sink,
                              std::optional<window_migration::WindowMigration> snapshot) {
  const std::string* target = mirror_target(request);
  MappingGroupRuntime group{.ready = {},
                            .target_id = target ? std::optional(*target) : std::nullopt,
                            .snapshot = std::move(snapshot),
                            .sink = sink,
                            .gate = std::make_shared<RendererEventGate>(sink.notices(), request.id),
                            .renderer = std::nullopt,
                            .rendering = request.rendering};
  group.ready.mirror_target = group.target_id;
  group.ready.mode = request.mode;
  group.ready.group_id = request.id;
  group.ready.rotation = request.rotation;
  return group;
}

// Steps from the device on; every failure goes through the rollback.
std::expected<void, MappingError> build_session(
    internal::SessionState& session, const std::vector<config::MappingGroupRequest>& requests,
    const MappingEventSink& sink, const std::atomic<bool>& cancel) {
  core::Clock& clock = *session.env.clock;
  auto device = virtual_display::create_virtual_display(cancel, clock, *session.env.devices);
  if (!device) {
    // Both conditions are needed: a device error with another code is still reported as a device
    // error, even if the flag was set meanwhile.
    if (cancel.load() && device.error().hresult() == kHResultCancelled) {
      return std::unexpected(MappingError::cancelled());
    }
    return std::unexpected(MappingError::from_device_error(device.error()));
  }
  // Stored before the next cancel check, so a cancel from here on lets the rollback find the
  // device.
  session.virtual_device.emplace(std::move(*device));
  if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));

  auto topology =
      apply_virtual_topology(*session.env.display_config, clock, requests, sink.progress(), cancel);
  if (!topology) return std::unexpected(MappingError::from_topology(topology.error()));
  const display::DisplayList& virtuals = topology->virtual_displays;
  // Pairs by position and stops at the end of the shorter list.
  for (std::size_t i = 0; i < session.groups.size() && i < virtuals.size(); ++i) {
    MappingGroupRuntime& group = session.groups[i];
    group.ready.source = virtuals[i].id;
    group.ready.device = virtuals[i].device_name;
    group.ready.sunshine_id = virtuals[i].sunshine_id;
    // Replaces the id predicted when the snapshot was taken with the one the display really has.
    if (group.snapshot) group.snapshot->virtual_source_id = virtuals[i].id;
  }

  const RendererStartEnvironment renderers = session.env.renderer_environment();
  // Stays empty at the index of each group without a mirror target; the scanner loop below skips
  // those.
  std::vector<std::optional<display::Display>> targets(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));
    const std::string* target_id = mirror_target(requests[i]);
    if (target_id == nullptr) continue;
    // Resolved anew from the list the topology apply returned, not from the one read before the
    // virtual displays were created.
    auto target = display::resolve_physical_display(topology->displays, *target_id);
    if (!target)
      return std::unexpected(MappingError(MappingStage::Target, requests[i].id, target.error()));
    // Keeps a copy for the window scanner, since the next call moves the target away.
    targets[i] = *target;
    // The deadline is taken from the clock at each turn, so a slow group does not use up the time
    // of the next. If the first renderer needs 4 s, the second still gets its full 10 s.
    if (auto started = start_group_renderer(session.groups[i], std::move(*target), virtuals[i],
                                            clock.now() + kFirstFrameBudget, cancel,
                                            requests[i].rendering, renderers);
        !started) {
      return std::unexpected(std::move(started.error()));
    }
  }
  // A second pass, so that no scanner runs before every mirror group's renderer has started. A
  // renderer failure above therefore never has a scanner of this start to undo.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));
    MappingGroupRuntime& group = session.groups[i];
    if (!targets[i] || !group.snapshot) continue;
    if (auto started =
            window_migration::start_window_scanner(*group.snapshot, *targets[i], virtuals[i]);
        !started) {
      // With the flag set, a scanner failure counts as the cancel and not as a window error.
      if (cancel.load()) return std::unexpected(MappingError::cancelled());
      return std::unexpected(MappingError(MappingStage::Windows, requests[i].id, started.error()));
    }
  }
  // The last look at the flag: a cancel set after this no longer keeps the session from being
  // announced.
  if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));
  return {};
}

}  // namespace

RendererStartEnvironment SessionEnvironment::renderer_environment() const {
  // The callback reads the displays afresh at each call. It captures the two pointers rather than
  // this environment, so it may outlive the environment but not the clock and display API behind
  // them.
  return {clock, renderers, [api = display_config, clock = clock] {
            return display::read_displays(true, *api, *clock);
          }};
}

MappingSession::MappingSession(SessionEnvironment environment)
    : state_(std::make_unique<internal::SessionState>(std::move(environment))) {}

MappingSession::MappingSession(MappingSession&& other) noexcept = default;

// The empty list is static, so the returned reference stays valid for a moved-from session too.
const std::vector<MappingGroupRuntime>& MappingSession::groups() const {
  static const std::vector<MappingGroupRuntime> none;
  return state_ ? state_->groups : none;
}

// Null once the session was moved from, because the move takes the pointer along.
internal::SessionState* session_state(MappingSession& session) { return session.state_.get(); }

SessionEnvironment system_session_environment() {
  return {&core::steady_clock(),
          &display::system_display_config(),
          &virtual_display::system_software_device(),
          &renderer::platform_renderer_launcher(),
          std::string(driver_protocol::kSessionSectionName),
          window_migration::system_window_environment()};
}

std::expected<MappingSession, MappingError> start_mapping_session(
    std::vector<config::MappingGroupRequest> requests, MappingEventSink sink,
    const std::atomic<bool>& cancel, SessionEnvironment env) {
  if (auto valid = validate_mapping_plan(requests); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  // The flag is checked again between the steps. Until the session object exists a plain return is
  // enough here, with no call to roll_back.
  if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));
  auto displays = display::read_displays(true, *env.display_config, *env.clock);
  if (!displays)
    return std::unexpected(MappingError(MappingStage::Target, displays.error().to_display()));
  if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));
  // Resolves every target before the gate is taken, so an unknown one fails early and with its
  // group's id.
  for (const config::MappingGroupRequest& request : requests) {
    const std::string* target = mirror_target(request);
    if (target == nullptr) continue;
    if (auto resolved = display::resolve_physical_display(*displays, *target); !resolved) {
      return std::unexpected(MappingError(MappingStage::Target, request.id, resolved.error()));
    }
  }
  log_topology_snapshot("saved-at-start", *displays);

  // Both lists follow the request order, and the group id doubles as the monitor's connector
  // index.
  std::vector<std::uint32_t> connectors;
  std::vector<virtual_display::RequestedMonitor> monitors;
  for (const config::MappingGroupRequest& request : requests) {
    connectors.push_back(request.id);
    monitors.push_back({request.id,
                        {request.mode.width, request.mode.height, request.mode.refresh_numerator,
                         request.mode.refresh_denominator}});
  }
  if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));

  auto gate = virtual_display::create_session_gate(monitors, env.section_name);
  if (!gate)
    return std::unexpected(MappingError(MappingStage::SessionGate, std::move(gate.error())));
  if (auto c = MappingError::cancelled_if(cancel)) return std::unexpected(std::move(*c));

  // From here on `env` is moved out and only session.env may be used. Leaving the function without
  // handing the session over destroys it, which stops it.
  MappingSession mapping_session(std::move(env));
  internal::SessionState& session = *session_state(mapping_session);
  session.session_gate.emplace(std::move(*gate));
  session.connectors = std::move(connectors);
  // Copied, not moved: the loop below still resolves targets from this list.
  session.saved_displays = *displays;

  for (const config::MappingGroupRequest& request : requests) {
    std::optional<window_migration::WindowMigration> snapshot;
    if (const std::string* target = mirror_target(request)) {
      // Released on return, which stops the half-built session; the stop's result is not added.
      auto resolved = display::resolve_physical_display(*displays, *target);
      if (!resolved) return std::unexpected(MappingError(MappingStage::Target, resolved.error()));
      auto migration = window_migration::snapshot_target_windows(session.env.windows, *resolved);
      if (!migration) {
        return roll_back(mapping_session,
                         MappingError(MappingStage::Windows, request.id, migration.error()));
      }
      // The id its virtual display will carry.
      migration->virtual_source_id = "vorn:connector:" + std::to_string(request.id);
      snapshot = std::move(*migration);
    }
    // Added one at a time, so if a later group's windows cannot be recorded, the rollback already
    // sees the snapshots of the earlier ones.
    session.groups.push_back(new_group(request, sink, std::move(snapshot)));
  }

  if (auto built = build_session(session, requests, sink, cancel); !built) {
    return roll_back(mapping_session, std::move(built.error()));
  }
  // Announced only when the whole session stands, so a listener never hears of a group whose
  // session then fails to start.
  for (const MappingGroupRuntime& group : session.groups) {
    sink(MappingEvent{MappingEvent::GroupReady{group.ready}});
  }
  // Only the pointer to the state moves, so the state itself keeps its address.
  return mapping_session;
}

std::expected<MappingSession, MappingError> cli_start_mapping_session(
    std::vector<config::MappingGroupRequest> requests, MappingEventSink sink) {
  // Static because the start takes the flag by reference; this way it lives as long as the
  // program.
  static const std::atomic<bool> never_cancelled{false};
  return start_mapping_session(std::move(requests), std::move(sink), never_cancelled);
}

// The group's entry stays in the session with its id, which is how return_recovered_group finds it
// again. Its snapshot and renderer become empty, so the session no longer owns them while recovery
// does. An unknown id or a moved-from session aborts.
MappingGroupRuntime take_recovery_group(MappingSession& mapping_session, std::uint32_t group_id) {
  internal::SessionState* state = session_state(mapping_session);
  if (state == nullptr) std::abort();  // the controller only asks a session it holds
  internal::SessionState& session = *state;
  for (MappingGroupRuntime& group : session.groups) {
    if (group.group_id() != group_id) continue;
    // Closed before the renderer changes hands. The record and the entry share this one gate, so
    // it is closed for both.
    group.gate->close();
    // exchange leaves real empty optionals behind; moving from an optional would leave it engaged
    // with a moved-from value.
    return MappingGroupRuntime{.ready = group.ready,
                               .target_id = group.target_id,
                               .snapshot = std::exchange(group.snapshot, std::nullopt),
                               .sink = group.sink,
                               .gate = group.gate,
                               .renderer = std::exchange(group.renderer, std::nullopt),
                               .rendering = group.rendering};
  }
  std::abort();  // the controller only asks for groups of the session
}

// Aborts on a moved-from session or an id the session does not hold.
void return_recovered_group(MappingSession& mapping_session, MappingGroupRuntime recovered,
                            std::optional<display::DisplayList> observed, bool open) {
  internal::SessionState* state = session_state(mapping_session);
  if (state == nullptr) std::abort();  // the controller only returns groups to a session it holds
  internal::SessionState& session = *state;
  for (MappingGroupRuntime& group : session.groups) {
    if (group.group_id() != recovered.group_id()) continue;
    // Replaces the whole entry, gate included, so a gate exchanged during recovery becomes the
    // session's.
    group = std::move(recovered);
    if (observed) log_topology_snapshot("observed-at-recovery", *observed);
    // Comes after the assignment, because it must open the recovered group's gate and not the one
    // the entry held before.
    if (open) group.gate->open();
    return;
  }
  std::abort();  // the controller only returns groups of the session
}

}  // namespace vorn::mapping
