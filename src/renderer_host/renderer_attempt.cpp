/*
 * Runs one start of a renderer from launch to its first frame, or back to a joined thread.
 * run_renderer_attempt makes the stop flag, wake event and notice channel, shares them with the
 * owner thread through the launch request, and then polls the channel until a notice, a cancel or
 * the deadline. A presented frame moves the thread into a RendererHandle, which is from then on
 * responsible for stopping it. The other results of the wait go through abort_renderer_start, and
 * the outcome of its join is merged into the attempt's result.
 */
#include "renderer_host/renderer_attempt.h"

#include <algorithm>
#include <chrono>

#include "core/channel.h"
#include "core/debug_text.h"
#include "diagnostics/logger.h"
#include "platform/process_info.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::renderer_host {
namespace {

using namespace std::chrono_literals;
using Cleanup = std::expected<void, std::string>;

// Cancellation and the deadline are looked at this often while waiting for the first frame.
constexpr core::Duration kFirstFrameSlice = 50ms;

// Cuts off fractions: 1999 microseconds give 1 ms.
std::int64_t whole_ms(core::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::string debug_display_rect(const display::Display& d) {
  return core::debug_rect(d.rect.left, d.rect.top, d.rect.right, d.rect.bottom);
}

// The renderer's failure text with a failed cleanup folded in. A cleanup that fails with the
// renderer's own Failed text (the join returns what the owner thread ended with) adds nothing.
RendererAttempt merge_renderer_cleanup_error(FirstFrameResult::Kind kind, std::string text,
                                             const Cleanup& cleanup) {
  // A retryable failure stays Recoverable just as long as the cleanup succeeds. If the join fails
  // as well, even with the same text, the attempt ends Fatal, since a renderer that did not stop
  // properly is no ground for another try. A Failed notice "a" with the join error "b" reads "a;
  // renderer startup cleanup failed: b".
  const auto as = kind == FirstFrameResult::Kind::Retryable ? RendererAttempt::Kind::Recoverable
                                                            : RendererAttempt::Kind::Fatal;
  if (cleanup || (kind == FirstFrameResult::Kind::Failed && text == cleanup.error())) {
    return {as, std::move(text), {}, {}};
  }
  return RendererAttempt::fatal(std::move(text) +
                                "; renderer startup cleanup failed: " + cleanup.error());
}

// Leaves by return alone; a slice that runs out just starts the next round. Cancellation is asked
// before the deadline, so when both hold the result is Cancelled and not TimedOut.
FirstFrameResult wait_first_frame(core::Receiver<FirstFrameNotice>& first_frame,
                                  core::TimePoint deadline, const std::function<bool()>& cancelled,
                                  core::Clock& clock) {
  using Kind = FirstFrameResult::Kind;
  for (;;) {
    if (cancelled()) return {Kind::Cancelled, {}};
    if (clock.now() >= deadline) return {Kind::TimedOut, {}};
    // The last slice is shortened to end at the deadline: with 120 ms left the waits are at most
    // 50, 50 and 20 ms.
    auto notice =
        first_frame.receive_until(clock, std::min(deadline, clock.now() + kFirstFrameSlice));
    // A notice that arrives together with a cancel or the deadline is discarded.
    if (cancelled()) return {Kind::Cancelled, {}};
    if (clock.now() >= deadline) return {Kind::TimedOut, {}};
    if (!notice) {
      if (notice.error() == core::ReceiveError::Timeout) continue;
      // Any receive error but a time-out means that no notice can come any more, so waiting for
      // the deadline would be pointless.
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

}  // namespace

RendererAttempt run_renderer_attempt(const std::shared_ptr<RendererEventGate>& gate,
                                     const display::Display& target, const display::Display& source,
                                     core::TimePoint deadline,
                                     const std::function<bool()>& cancelled,
                                     const config::RenderingOptions& rendering,
                                     const RendererStartEnvironment& env) {
  core::Clock& clock = *env.clock;
  if (cancelled()) return {RendererAttempt::Kind::Cancelled, {}, {}, {}};
  // A deadline already past counts as zero, and the attempt then fails before anything has been
  // launched that would need cleaning up.
  const core::Duration remaining = std::max(core::Duration::zero(), deadline - clock.now());
  if (remaining == core::Duration::zero())
    return RendererAttempt::fatal(first_frame_budget_error(0, {}));
  // Used in messages alone; the wait itself runs against the deadline. A budget below one
  // millisecond shows as 0.
  const std::int64_t remaining_ms = whole_ms(remaining);

  // Shared with the owner thread, so the flag stays valid for whichever side lets go of it last.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto wake = create_renderer_wake_event();
  if (!wake) return RendererAttempt::fatal(wake.error());
  auto [sender, receiver] = core::make_channel<FirstFrameNotice>();
  // The sender moves into the request, so this function keeps no sending end that could hold the
  // channel open after the renderer is gone. The sink holds its own reference to the gate, which
  // keeps late notices from reaching a destroyed one. Opening the gate is left to the caller.
  auto owner = env.launcher->launch(RendererStartRequest{
      source, target, std::move(sender), stop, *wake,
      [gate](RendererNotice notice) { gate->report(std::move(notice)); }, rendering});
  // No thread exists after a failed launch, so there is nothing to stop or join.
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
  // Logged before the abort, because the join there has no time limit and the warning would
  // otherwise be missing for as long as the renderer hangs.
  if (result.kind == Kind::TimedOut) log_first_frame_timeout(remaining_ms, source, target);
  // Waits for the owner thread to end, so the attempt can return well after its deadline.
  const Cleanup cleanup = abort_renderer_start(*stop, **wake, *owner);
  switch (result.kind) {
    case Kind::Failed:
    case Kind::Retryable:
      return merge_renderer_cleanup_error(result.kind, std::move(result.text), cleanup);
    // The cleanup result travels in its own field here, so the caller can tell a clean cancel from
    // one whose renderer ended with an error.
    case Kind::Cancelled: return {RendererAttempt::Kind::Cancelled, {}, cleanup, {}};
    case Kind::TimedOut:
      return RendererAttempt::fatal(first_frame_budget_error(remaining_ms, cleanup));
    case Kind::Disconnected:
    // Ready has returned above; the case is listed to keep the switch complete. Disconnected goes
    // on to the text below.
    case Kind::Ready: break;
  }
  std::string text = "renderer exited before drawing its first frame";
  if (!cleanup) text += cleanup_incomplete_suffix(cleanup.error());
  return RendererAttempt::fatal(std::move(text));
}

std::string first_frame_budget_error(std::int64_t remaining_ms, const Cleanup& cleanup) {
  std::string text = "renderer did not complete its first frame within the remaining " +
                     std::to_string(remaining_ms) +
                     " ms of its startup budget; see renderer/first-frame logs for the last stage";
  if (!cleanup) text += "; cleanup failed: " + cleanup.error();
  return text;
}

std::expected<void, std::string> join_renderer_owner(RendererOwnerThread& owner) {
  // Taken once, so that both trace lines carry the same name.
  const std::string name = owner.debug_owner();
  trace_renderer_lifecycle("join enter owner=" + name);
  // Measures the join for the trace with the real clock, not with the one from the start
  // environment.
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
  // The flag is set before the signal, so a thread woken by it already sees the stop request. In
  // the other order it could wake, find nothing to do and sleep again, and the join would block.
  stop.store(true);
  wake.signal();
  return join_renderer_owner(owner);
}

std::string cleanup_incomplete_suffix(std::string_view text) {
  return "; cleanup was incomplete: " + std::string(text);
}

}  // namespace vorn::renderer_host
