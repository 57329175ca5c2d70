#include "mapping/group_renderer.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/channel.h"
#include "core/debug_text.h"
#include "diagnostics/logger.h"
#include "mapping/renderer_topology.h"
#include "mapping/renderer_trace.h"
#include "platform/process_info.h"

namespace vorn::mapping {
namespace {

using namespace std::chrono_literals;
using Cleanup = std::expected<void, std::string>;

// Cancellation and the deadline are looked at this often while waiting for the first frame,
// and the topology this often while waiting for it to come back after a recoverable failure.
constexpr core::Duration kFirstFrameSlice = 50ms;
constexpr core::Duration kRecheckPoll = 100ms;
// The session start's budget; the budget message names it.
constexpr int kBudgetSeconds = 10;

std::int64_t whole_ms(core::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::string debug_display_rect(const display::Display& d) {
  return core::debug_rect(d.rect.left, d.rect.top, d.rect.right, d.rect.bottom);
}

MappingError budget_error(std::uint32_t group_id, const std::optional<std::string>& last) {
  return MappingError(
      "first-frame", group_id,
      "renderer startup exhausted its " + std::to_string(kBudgetSeconds) +
          " second total budget; last recoverable error: " + (last ? *last : std::string("none")));
}

MappingError cancelled_error(const Cleanup& cleanup) {
  MappingError error = MappingError::cancelled();
  if (!cleanup) error.note_rollback_text("renderer startup cleanup: " + cleanup.error());
  return error;
}

// The renderer's failure text with a failed cleanup folded in. A cleanup that fails with the
// renderer's own Failed text (the join returns what the owner thread ended with) adds nothing.
RendererAttempt merge_renderer_cleanup_error(FirstFrameResult::Kind kind, std::string text,
                                             const Cleanup& cleanup) {
  const auto as = kind == FirstFrameResult::Kind::Retryable ? RendererAttempt::Kind::Recoverable
                                                            : RendererAttempt::Kind::Fatal;
  if (cleanup || (kind == FirstFrameResult::Kind::Failed && text == cleanup.error())) {
    return {as, std::move(text), {}, {}};
  }
  return RendererAttempt::fatal(std::move(text) +
                                "; renderer startup cleanup failed: " + cleanup.error());
}

FirstFrameResult wait_first_frame(core::Receiver<FirstFrameNotice>& first_frame,
                                  core::TimePoint deadline, const std::function<bool()>& cancelled,
                                  core::Clock& clock) {
  using Kind = FirstFrameResult::Kind;
  for (;;) {
    if (cancelled()) return {Kind::Cancelled, {}};
    if (clock.now() >= deadline) return {Kind::TimedOut, {}};
    auto notice =
        first_frame.receive_until(clock, std::min(deadline, clock.now() + kFirstFrameSlice));
    // A notice that arrives together with a cancel or the deadline is discarded.
    if (cancelled()) return {Kind::Cancelled, {}};
    if (clock.now() >= deadline) return {Kind::TimedOut, {}};
    if (!notice) {
      if (notice.error() == core::ReceiveError::Timeout) continue;
      return {Kind::Disconnected, {}};
    }
    switch (notice->kind) {
      case FirstFrameNotice::Kind::Presented: return {Kind::Ready, {}};
      case FirstFrameNotice::Kind::Failed: return {Kind::Failed, std::move(notice->text)};
      case FirstFrameNotice::Kind::Retryable: return {Kind::Retryable, std::move(notice->text)};
    }
  }
}

void log_first_frame_timeout(std::int64_t remaining_ms, const display::Display& source,
                             const display::Display& target) {
  diagnostics::log_event(diagnostics::Level::Warn, "renderer", "first-frame-timeout", std::nullopt,
                         "pid=" + std::to_string(platform::current_process_id()) +
                             " timeout_ms=" + std::to_string(remaining_ms) +
                             " source=" + debug_display_rect(source) +
                             " target=" + debug_display_rect(target) + "; requesting stop");
}

// Waits until the group's virtual display is back in its mode and the target resolves, then
// refreshes both displays.
std::expected<void, MappingError> recheck_topology(
    MappingGroupRuntime& group, display::Display& target, display::Display& source,
    core::TimePoint deadline, const std::atomic<bool>& cancel,
    const std::optional<std::string>& last, const RendererStartEnvironment& env) {
  core::Clock& clock = *env.clock;
  const auto ended = [&]() -> std::optional<MappingError> {
    if (cancel.load()) return MappingError::cancelled();
    if (clock.now() >= deadline) return budget_error(group.group_id(), last);
    return std::nullopt;
  };
  for (;;) {
    if (auto error = ended()) return std::unexpected(std::move(*error));
    auto displays = env.read_displays();
    if (auto error = ended()) return std::unexpected(std::move(*error));
    if (!displays && displays.error().is_transient()) {
      return std::unexpected(
          MappingError("recovery", group.group_id(), displays.error().to_display()));
    }
    if (displays &&
        renderer_topology_ready(*displays, target.id, group.group_id(), group.ready.mode)) {
      auto resolved = display::resolve_physical_display(*displays, target.id);
      if (!resolved) {
        return std::unexpected(MappingError("target", group.group_id(), resolved.error()));
      }
      target = std::move(*resolved);
      source = *find_group_virtual_display(*displays, group.group_id());
      return {};
    }
    clock.sleep_for(
        std::min(kRecheckPoll, std::max(core::Duration::zero(), deadline - clock.now())));
  }
}

}  // namespace

RendererAttempt run_renderer_attempt(const std::shared_ptr<RendererEventGate>& gate,
                                     const display::Display& target, const display::Display& source,
                                     core::TimePoint deadline,
                                     const std::function<bool()>& cancelled,
                                     const config::RenderingOptions& rendering,
                                     const RendererStartEnvironment& env) {
  core::Clock& clock = *env.clock;
  if (cancelled()) return {RendererAttempt::Kind::Cancelled, {}, {}, {}};
  const core::Duration remaining = std::max(core::Duration::zero(), deadline - clock.now());
  if (remaining == core::Duration::zero())
    return RendererAttempt::fatal(first_frame_budget_error(0, {}));
  const std::int64_t remaining_ms = whole_ms(remaining);

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto wake = create_renderer_wake_event();
  if (!wake) return RendererAttempt::fatal(wake.error());
  auto [sender, receiver] = core::make_channel<FirstFrameNotice>();
  auto owner = env.launcher->launch(RendererStartRequest{
      source, target, std::move(sender), stop, *wake,
      [gate](RendererNotice notice) { gate->report(std::move(notice)); }, rendering});
  if (!owner) return RendererAttempt::fatal(owner.error());
  const core::TimePoint wait_start = clock.now();
  trace_renderer_lifecycle("first-frame wait enter owner=" + owner->debug_owner() +
                           " timeout_ms=" + std::to_string(remaining_ms));
  FirstFrameResult result = wait_first_frame(receiver, deadline, cancelled, clock);
  trace_renderer_lifecycle("first-frame wait return owner=" + owner->debug_owner() +
                           " elapsed_ms=" + std::to_string(whole_ms(clock.now() - wait_start)) +
                           " result=" + result.to_debug());

  using Kind = FirstFrameResult::Kind;
  if (result.kind == Kind::Ready) {
    return {RendererAttempt::Kind::Ready, {}, {}, RendererHandle(stop, *wake, std::move(*owner))};
  }
  if (result.kind == Kind::TimedOut) log_first_frame_timeout(remaining_ms, source, target);
  const Cleanup cleanup = abort_renderer_start(*stop, **wake, *owner);
  switch (result.kind) {
    case Kind::Failed:
    case Kind::Retryable:
      return merge_renderer_cleanup_error(result.kind, std::move(result.text), cleanup);
    case Kind::Cancelled: return {RendererAttempt::Kind::Cancelled, {}, cleanup, {}};
    case Kind::TimedOut:
      return RendererAttempt::fatal(first_frame_budget_error(remaining_ms, cleanup));
    case Kind::Disconnected:
    case Kind::Ready: break;
  }
  std::string text = "renderer exited before drawing its first frame";
  if (!cleanup) text += cleanup_incomplete_suffix(cleanup.error());
  return RendererAttempt::fatal(std::move(text));
}

RendererStartEnvironment platform_renderer_environment() {
  return {&core::steady_clock(), &platform_renderer_launcher(),
          [] { return display::read_displays(true); }};
}

std::string first_frame_budget_error(std::int64_t remaining_ms, const Cleanup& cleanup) {
  std::string text = "renderer did not complete its first frame within the remaining " +
                     std::to_string(remaining_ms) +
                     " ms of its startup budget; see renderer/first-frame logs for the last stage";
  if (!cleanup) text += "; cleanup failed: " + cleanup.error();
  return text;
}

std::expected<void, MappingError> start_group_renderer(
    MappingGroupRuntime& group, display::Display target, display::Display source,
    core::TimePoint deadline, const std::atomic<bool>& cancel,
    const config::RenderingOptions& rendering, const RendererStartEnvironment& env) {
  if (cancel.load()) return std::unexpected(MappingError::cancelled());
  core::Clock& clock = *env.clock;
  std::optional<std::string> last_recoverable;
  for (;;) {
    if (clock.now() >= deadline)
      return std::unexpected(budget_error(group.group_id(), last_recoverable));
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
    group.gate = std::make_shared<RendererEventGate>(group.sink, group.group_id());
    RendererAttempt attempt = run_renderer_attempt(
        group.gate, target, source, deadline, [&cancel] { return cancel.load(); }, rendering, env);
    if (attempt.kind != RendererAttempt::Kind::Ready) group.gate->close();
    switch (attempt.kind) {
      case RendererAttempt::Kind::Recoverable:
        if (cancel.load()) return std::unexpected(MappingError::cancelled());
        last_recoverable = std::move(attempt.text);
        continue;
      case RendererAttempt::Kind::Cancelled:
        return std::unexpected(cancelled_error(attempt.cleanup));
      case RendererAttempt::Kind::Fatal:
        return std::unexpected(
            MappingError("first-frame", group.group_id(), std::move(attempt.text)));
      case RendererAttempt::Kind::Ready: break;
    }
    group.renderer.reset();  // a renderer already there is stopped first
    group.renderer.emplace(std::move(*attempt.handle));
    if (cancel.load()) return std::unexpected(MappingError::cancelled());
    if (clock.now() >= deadline)
      return std::unexpected(budget_error(group.group_id(), last_recoverable));
    group.ready.source = source.id;
    group.ready.device = source.device_name;
    group.ready.sunshine_id = source.sunshine_id;
    if (group.snapshot) group.snapshot->virtual_source_id = source.id;
    group.gate->open();
    return {};
  }
}

std::expected<void, MappingError> stop_group_renderer(MappingGroupRuntime& group) {
  group.gate->close();
  if (!group.renderer) return {};
  auto stopped = group.renderer->request_stop();
  group.renderer.reset();
  if (!stopped)
    return std::unexpected(MappingError("renderer-stop", group.group_id(), stopped.error()));
  return {};
}

std::expected<void, std::string> join_renderer_owner(RendererOwnerThread& owner) {
  const std::string name = owner.debug_owner();
  trace_renderer_lifecycle("join enter owner=" + name);
  core::Clock& clock = core::steady_clock();
  const core::TimePoint start = clock.now();
  auto joined = owner.join();
  trace_renderer_lifecycle(
      "join return owner=" + name + " elapsed_ms=" + std::to_string(whole_ms(clock.now() - start)) +
      " result=" +
      (joined ? std::string("Ok(())")
              : core::debug_wrapper("Err", core::debug_quote(joined.error()))));
  return joined;
}

std::expected<void, std::string> abort_renderer_start(std::atomic<bool>& stop,
                                                      RendererWakeEvent& wake,
                                                      RendererOwnerThread& owner) {
  trace_renderer_lifecycle("abort-start owner=" + owner.debug_owner());
  stop.store(true);
  wake.signal();
  return join_renderer_owner(owner);
}

RendererHandle::RendererHandle(std::shared_ptr<std::atomic<bool>> stop,
                               std::shared_ptr<RendererWakeEvent> wake, RendererOwnerThread owner)
    : stop_(std::move(stop)), wake_(std::move(wake)), owner_(std::move(owner)) {}

RendererHandle::RendererHandle(RendererHandle&& other) noexcept
    : stop_(std::move(other.stop_)),
      wake_(std::move(other.wake_)),
      owner_(std::move(other.owner_)) {
  other.owner_.reset();
}

RendererHandle& RendererHandle::operator=(RendererHandle&& other) noexcept {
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
  owner_.reset();
  return joined;
}

}  // namespace vorn::mapping
