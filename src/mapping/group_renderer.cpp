/*
 * Starts and stops the renderer of one mapping group. A start repeats attempts until one is ready,
 * one fails for good, the caller cancels or the deadline passes; after a recoverable failure it
 * first waits for the display topology and takes fresh display data from it. The outcome lives in
 * the group: its gate is replaced for each attempt and opened only once the renderer and the
 * source's identity are stored. Stopping closes that gate before it asks the renderer to stop.
 */
#include "mapping/group_renderer.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "topology/renderer_topology.h"

namespace vorn::mapping {

using renderer_host::RendererEventGate;
using renderer_host::RendererStartEnvironment;
using renderer_host::run_renderer_attempt;
using topology::find_group_virtual_display;
using topology::renderer_topology_ready;
namespace {

using namespace std::chrono_literals;
using Cleanup = std::expected<void, std::string>;
using renderer_host::RendererAttempt;

// The topology is looked at this often while waiting for it to come back after a recoverable
// failure.
constexpr core::Duration kRecheckPoll = 100ms;
// The session start's budget; the budget message names it.
constexpr int kBudgetSeconds = 10;

// Only the message uses kBudgetSeconds; the deadline that is enforced comes from the caller. The
// text ends in "none" when time ran out before any recoverable failure.
MappingError budget_error(std::uint32_t group_id, const std::optional<std::string>& last) {
  return MappingError(
      MappingStage::FirstFrame, group_id,
      "renderer startup exhausted its " + std::to_string(kBudgetSeconds) +
          " second total budget; last recoverable error: " + (last ? *last : std::string("none")));
}

MappingError cancelled_error(const Cleanup& cleanup) {
  MappingError error = MappingError::cancelled();
  // A failed cleanup is attached as a note, so the caller still sees a cancellation and not
  // another kind of error.
  if (!cleanup) error.note_rollback_text("renderer startup cleanup: " + cleanup.error());
  return error;
}

// Waits until the group's virtual display is back in its mode and the target resolves, then
// refreshes both displays.
std::expected<void, MappingError> recheck_topology(
    MappingGroupRuntime& group, display::Display& target, display::Display& source,
    core::TimePoint deadline, const std::atomic<bool>& cancel,
    const std::optional<std::string>& last, const RendererStartEnvironment& env) {
  core::Clock& clock = *env.clock;
  // Cancellation is tested first, so it wins when the deadline has passed as well.
  const auto ended = [&]() -> std::optional<MappingError> {
    if (cancel.load()) return MappingError::cancelled();
    if (clock.now() >= deadline) return budget_error(group.group_id(), last);
    return std::nullopt;
  };
  for (;;) {
    if (auto error = ended()) return std::unexpected(std::move(*error));
    auto displays = env.read_displays();
    // Asked again because reading the displays takes time; a cancel or timeout during the read
    // takes precedence over what it returned.
    if (auto error = ended()) return std::unexpected(std::move(*error));
    if (!displays && displays.error().is_transient()) {
      return std::unexpected(
          MappingError(MappingStage::Recovery, group.group_id(), displays.error().to_display()));
    }
    if (displays &&
        renderer_topology_ready(*displays, target.id, group.group_id(), group.ready.mode)) {
      auto resolved = display::resolve_physical_display(*displays, target.id);
      if (!resolved) {
        // A target that does not resolve in a ready topology ends the wait instead of being polled
        // again.
        return std::unexpected(
            MappingError(MappingStage::Target, group.group_id(), resolved.error()));
      }
      target = std::move(*resolved);
      // Both displays are references to the caller's variables, so the next attempt uses the new
      // data. The dereference relies on the readiness check above having found the group's virtual
      // display in the same list.
      source = *find_group_virtual_display(*displays, group.group_id());
      return {};
    }
    // Never sleeps past the deadline: with 30 ms left it sleeps 30 ms, not 100. The lower bound of
    // zero covers a deadline that passed since the last check.
    clock.sleep_for(
        std::min(kRecheckPoll, std::max(core::Duration::zero(), deadline - clock.now())));
  }
}

}  // namespace

std::expected<void, MappingError> start_group_renderer(
    MappingGroupRuntime& group, display::Display target, display::Display source,
    core::TimePoint deadline, const std::atomic<bool>& cancel,
    const config::RenderingOptions& rendering, const RendererStartEnvironment& env) {
  // A start cancelled this early leaves the group untouched, its old gate included.
  if (cancel.load()) return std::unexpected(MappingError::cancelled());
  core::Clock& clock = *env.clock;
  std::optional<std::string> last_recoverable;
  for (;;) {
    if (clock.now() >= deadline)
      return std::unexpected(budget_error(group.group_id(), last_recoverable));
    // Set only after a recoverable failure, so the first attempt goes ahead with the displays the
    // caller passed in.
    if (last_recoverable) {
      if (auto ready =
              recheck_topology(group, target, source, deadline, cancel, last_recoverable, env);
          !ready) {
        return std::unexpected(std::move(ready.error()));
      }
      if (cancel.load()) return std::unexpected(MappingError::cancelled());
      if (clock.now() >= deadline)
        return std::unexpected(budget_error(group.group_id(), last_recoverable));
    }
    // Every attempt reports through a fresh gate; the old one is closed first.
    group.gate->close();
    group.gate = std::make_shared<RendererEventGate>(group.sink.notices(), group.group_id());
    RendererAttempt attempt = run_renderer_attempt(
        group.gate, target, source, deadline, [&cancel] { return cancel.load(); }, rendering, env);
    // Done before the outcome is handled, so a retry or an error return from the switch leaves
    // this attempt's gate closed.
    if (attempt.kind != RendererAttempt::Kind::Ready) group.gate->close();
    switch (attempt.kind) {
      case RendererAttempt::Kind::Recoverable:
        if (cancel.load()) return std::unexpected(MappingError::cancelled());
        // Kept for two uses: it makes the next round recheck the topology, and it is quoted if the
        // budget runs out.
        last_recoverable = std::move(attempt.text);
        continue;
      case RendererAttempt::Kind::Cancelled:
        return std::unexpected(cancelled_error(attempt.cleanup));
      case RendererAttempt::Kind::Fatal:
        return std::unexpected(
            MappingError(MappingStage::FirstFrame, group.group_id(), std::move(attempt.text)));
      case RendererAttempt::Kind::Ready: break;
    }
    group.renderer.reset();  // a renderer already there is stopped first
    group.renderer.emplace(std::move(*attempt.handle));
    // The group already holds the renderer here, so these two error returns leave it in place with
    // its gate not yet opened; stop_group_renderer can still stop it.
    if (cancel.load()) return std::unexpected(MappingError::cancelled());
    if (clock.now() >= deadline)
      return std::unexpected(budget_error(group.group_id(), last_recoverable));
    // Copied from the source this attempt used, which a recheck may have replaced since the call
    // began.
    group.ready.source = source.id;
    group.ready.device = source.device_name;
    group.ready.sunshine_id = source.sunshine_id;
    if (group.snapshot) group.snapshot->virtual_source_id = source.id;
    // Comes last, when the group's records already name the source in use.
    group.gate->open();
    return {};
  }
}

std::expected<void, MappingError> stop_group_renderer(MappingGroupRuntime& group) {
  group.gate->close();
  // A group without a renderer counts as stopped, so calling this twice is fine.
  if (!group.renderer) return {};
  auto stopped = group.renderer->request_stop();
  // Dropped before the result is looked at: even after a failed stop the group no longer holds the
  // renderer, and the error is reported once.
  group.renderer.reset();
  if (!stopped)
    return std::unexpected(
        MappingError(MappingStage::RendererStop, group.group_id(), stopped.error()));
  return {};
}

}  // namespace vorn::mapping
