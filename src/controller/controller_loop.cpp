/*
 * Runs the controller's message loop, which owns the active mapping run and carries it through
 * start, recovery, stop and restart. controller_loop waits for a message or the next recovery
 * deadline, applies the desktop state, dispatches the message and finishes the turn in
 * housekeeping. Requests to stop only set flags; housekeeping later moves the run to a stop
 * worker, whose StopFinished message allows the next start. run_, stop_requested_ and
 * stop_pending_ therefore decide together what a request may do. Generation numbers keep late
 * messages of an earlier run from touching the present one.
 */
#include "controller/controller_loop.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include "diagnostics/logger.h"
#include "mapping/session_workers.h"
#include "streaming_host/sunshine_ports.h"

namespace vorn::controller {

using diagnostics::Level;
using diagnostics::MappingSessionId;
using mapping::ControllerMessage;
using mapping::ControllerRequest;
using mapping::MappingError;
using mapping::MappingStage;
using mapping::StartKind;
using streaming_host::SunshineCommand;

namespace {

constexpr std::uint32_t kMaxShownFrameRate = 999;
constexpr std::size_t kDuplicationProcessLimit = 4;
// A blocking receive wakes on every message; this only bounds one wait.
constexpr core::Duration kBlockingWait = std::chrono::hours(1);

bool stream_only(const config::MappingGroupRequest& group) {
  return std::holds_alternative<config::MappingRoute::StreamOnly>(group.route.value);
}

// A cancellation with incomplete cleanup does not count as clean, so start_failed logs it as an
// error instead of reporting an ordinary cancel.
bool clean_cancellation(const MappingError& error) {
  return error.stage == MappingStage::Cancelled && !error.cleanup_incomplete;
}

void log(Level level, std::string_view stage, std::optional<MappingSessionId> session,
         std::string message) {
  diagnostics::log_event(level, "controller", stage, session, std::move(message));
}

void log_error(const MappingError& error, std::optional<MappingSessionId> session) {
  log(Level::Error, mapping::stage_name(error.stage), session, error.to_display());
}

// The run's groups as the requests that would start them again.
std::vector<config::MappingGroupRequest> requests_of(const mapping::MappingSession& session) {
  // Mode and rotation are taken from what the group reported as ready, and a missing target id is
  // what marks a stream-only group.
  std::vector<config::MappingGroupRequest> requests;
  for (const mapping::MappingGroupRuntime& group : session.groups()) {
    config::MappingGroupRequest request;
    request.id = group.group_id();
    request.rendering = group.rendering;
    request.mode = group.ready.mode;
    request.rotation = group.ready.rotation;
    if (group.target_id) {
      request.route.value = config::MappingRoute::Mirror{*group.target_id};
    } else {
      request.route.value = config::MappingRoute::StreamOnly{};
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace

ControllerLoop::ControllerLoop(mapping::ControllerSender sender, ControllerUi& ui,
                               const std::atomic<bool>& shutdown_flag, ControllerServices& services)
    : sender_(std::move(sender)), ui_(ui), shutdown_flag_(shutdown_flag), services_(services) {}

// exit() may already have run at the end of controller_loop; the second call finds streaming_
// empty and has nothing left to release.
ControllerLoop::~ControllerLoop() { exit(); }

void ControllerLoop::start_up() {
  streaming_ = services_.spawn_streaming_host(sender_);
  (void)streaming_->send({SunshineCommand::StopAll{}});
  // A missing monitor does not end the controller. The failure text is kept in desktop_failure_,
  // which makes start() refuse plans with a mirror group, while stream-only plans can still run.
  auto monitor = services_.start_desktop_monitor(sender_);
  if (monitor) {
    desktop_monitor_ = std::move(*monitor);
    revision_ = desktop_monitor_->word();
    last_desktop_ = mapping::read_desktop_state(revision_.get());
    return;
  }
  log(Level::Error, "desktop-monitor", std::nullopt, monitor.error());
  desktop_failure_ = monitor.error();
  post_controller_status(ui_, {summaries::desktop_monitor_unavailable(std::move(monitor.error()))});
  last_desktop_ = {true, 0};
}

// Without a run there is no recovery to wait for, and controller_loop falls back to kBlockingWait.
std::optional<core::TimePoint> ControllerLoop::wait_deadline() {
  if (!run_) return std::nullopt;
  return next_recovery_deadline(*run_, services_.clock());
}

// Called before a message is dispatched and again at the start of housekeeping, because a dispatch
// can take long (a session starts on this thread) and recovery work launched afterwards needs the
// present desktop state.
void ControllerLoop::apply_desktop() {
  apply_desktop_state(run_ ? &*run_ : nullptr, revision_.get(), last_desktop_, services_.clock(),
                      ui_);
}

void ControllerLoop::dispatch(ControllerMessage message) {
  std::visit(
      [this](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ControllerMessage::Request>) {
          handle(value.request);
        } else if constexpr (std::is_same_v<T, ControllerMessage::Mapping>) {
          mapping_event(std::move(value));
        } else if constexpr (std::is_same_v<T, ControllerMessage::Sunshine>) {
          // A report counts only for the run whose generation it carries. If run 3 was stopped and
          // run 4 is active, a late report with request 3 is dropped.
          if (!run_ || value.report.request != run_->generation) return;
          mapping::SunshineReport& report = value.report;
          post_controller_status(
              ui_, {ControllerStatus::Sunshine{std::move(report.display_id), report.group_id,
                                               report.requested_port, std::move(report.started)}});
        } else if constexpr (std::is_same_v<T, ControllerMessage::Desktop>) {
          // Other desktop events need no handling here: their arrival ended the wait, and
          // controller_loop called apply_desktop before this dispatch.
          if (value.event == mapping::DesktopEvent::MonitorFailed) desktop_failed();
        } else if constexpr (std::is_same_v<T, ControllerMessage::RecoveryReturned>) {
          // The result is passed on even when no run exists, with a null run pointer, so the
          // callee has to deal with both cases.
          retain_session_for_recovery(run_ ? &*run_ : nullptr, std::move(value.result),
                                      revision_.get(), sender_, services_.recovery(), ui_);
        } else {
          stop_finished(std::move(value));
        }
      },
      message.value);
}

// Returns false when the loop should end. The order matters: desktop state first, then a requested
// stop, then the shutdown test, and recovery only for a run that is still here.
bool ControllerLoop::housekeeping() {
  apply_desktop();
  if (stop_requested_ && !stop_pending_) {
    stop_requested_ = false;
    // The run cannot be moved away while recovery workers are in flight. The request is set again
    // so that a later turn, such as the one handling RecoveryReturned, retries the stop.
    if (run_ && !run_->in_flight.empty()) {
      stop_requested_ = true;  // every recovery worker returns first
    } else if (run_) {
      mapping::ActiveRun run = std::move(*run_);
      run_.reset();
      // The groups must be read before the run moves into the worker; restart() uses them if a
      // Restart arrives while the stop is still under way.
      stopping_groups_ = requests_of(run.session);
      (void)streaming_->send({SunshineCommand::StopAll{}});
      services_.spawn_stop_worker(std::move(run), sender_);
      stop_pending_ = true;
    }
  }
  // Shutdown waits for the stop worker's StopFinished message, so the loop does not end while a
  // run is still being torn down.
  if (shutdown_requested_ && !run_ && !stop_pending_) return false;
  if (run_) {
    start_background_recovery(*run_, revision_, last_desktop_, sender_, services_.recovery(), ui_);
  }
  return true;
}

// Releases what the loop holds. revision_ was obtained from the desktop monitor, so it is let go
// before the monitor itself.
void ControllerLoop::exit() {
  if (streaming_) {
    streaming_->shutdown();
    streaming_.reset();
  }
  revision_.reset();
  desktop_monitor_.reset();
  desktop_failure_.reset();
  pending_restart_.reset();
  stopping_groups_.reset();
  retry_groups_.reset();
  run_.reset();
}

void ControllerLoop::handle(ControllerRequest& request) {
  std::visit(
      [this](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ControllerRequest::RefreshDisplays>) {
          // The flag tells the refresh that displays are in use, which holds during a stop too,
          // since the worker still has the run.
          refresh_display_discovery(ui_, run_.has_value() || stop_pending_, services_.displays());
        } else if constexpr (std::is_same_v<T, ControllerRequest::Start>) {
          start(std::move(value));
        } else if constexpr (std::is_same_v<T, ControllerRequest::Stop>) {
          // An explicit Stop also discards the groups kept for a retry and a waiting restart;
          // otherwise the finished stop would start the mapping again.
          retry_groups_.reset();
          pending_restart_.reset();
          request_stop();
        } else if constexpr (std::is_same_v<T, ControllerRequest::Restart>) {
          restart(std::move(value.cancellation));
        } else {
          pending_restart_.reset();
          request_stop();
          // With no run and no stop pending, housekeeping ends the loop in this same turn.
          shutdown_requested_ = true;
        }
      },
      request.value);
}

// begin_stop acts at once, but the run stays in run_ until housekeeping hands it to the worker, so
// code after this call may still use it.
void ControllerLoop::request_stop() {
  begin_stop(run_ ? &*run_ : nullptr, ui_);
  stop_requested_ = true;
}

void ControllerLoop::keep_for_retry(Groups groups) { retry_groups_ = std::move(groups); }

// Queues a Start message instead of calling start(), because stop_finished calls this while
// stop_pending_ is still set and start() would return without doing anything.
void ControllerLoop::send_restart(Groups groups,
                                  std::shared_ptr<mapping::StartupCancellation> cancellation) {
  (void)sender_.send(ControllerMessage{ControllerMessage::Request{ControllerRequest{
      ControllerRequest::Start{std::move(groups), std::move(cancellation), 1, 0}}}});
}

void ControllerLoop::start(ControllerRequest::Start start) {
  // A start during a run or a pending stop is dropped without a status.
  if (run_ || stop_pending_) return;
  // Later code dereferences the token without a check, so one is created when the request has
  // none.
  if (!start.cancellation) start.cancellation = std::make_shared<mapping::StartupCancellation>();
  // A plan with no groups has no mirror, as all_of is true for an empty range.
  const bool has_mirror = !std::ranges::all_of(start.groups, stream_only);
  if (desktop_failure_ && has_mirror) {
    post_controller_status(ui_,
                           {summaries::start_refused_without_desktop_monitor(*desktop_failure_)});
    return;
  }
  const StartKind kind = mapping::start_kind(start.kind);
  if (kind == StartKind::User) retry_groups_.reset();

  // Ports are reserved before a session exists, so a failure here has nothing to undo. What
  // follows depends on the kind: a user start only reports it, a restart keeps its groups for
  // another try, and a reconnect keeps them when retry_reconnect returns false.
  auto ports = streaming_host::reserve_sunshine_ports(start.groups);
  if (!ports) {
    log(Level::Error, "sunshine-ports", std::nullopt, ports.error());
    switch (kind) {
      case StartKind::User:
        post_controller_status(ui_, {summaries::port_reservation_failed(ports.error())});
        break;
      case StartKind::Restart:
        keep_for_retry(std::move(start.groups));
        post_controller_status(ui_, {summaries::restart_failed(ports.error())});
        break;
      case StartKind::Reconnect:
        if (!retry_reconnect(start.attempt, start.groups, ports.error(), sender_, ui_,
                             start.cancellation)) {
          keep_for_retry(std::move(start.groups));
        }
        break;
    }
    return;
  }

  const MappingSessionId session_id = MappingSessionId::new_id();
  log(Level::Info, kind == StartKind::Reconnect ? "reconnect-start" : "start", session_id,
      "mapping plan requested with " + std::to_string(start.groups.size()) + " group(s)");
  // Stream-only groups count one each and mirror groups count one together. Three stream-only
  // groups and two mirrors make 4 and stay on auto; a fourth stream-only group makes 5 and selects
  // WGC.
  const std::size_t projected =
      static_cast<std::size_t>(std::ranges::count_if(start.groups, stream_only)) +
      (has_mirror ? 1 : 0);
  const bool use_wgc = projected > kDuplicationProcessLimit;
  if (!ports->empty()) {
    log(Level::Info, "sunshine-capture", session_id,
        std::string("selected capture=") + (use_wgc ? "wgc" : "auto") + " for " +
            std::to_string(ports->size()) +
            " managed Sunshine instance(s); projected DDA processes=" + std::to_string(projected) +
            " (limit=" + std::to_string(kDuplicationProcessLimit) + ")");
  }
  // Raised before the session starts, so its events carry the new number, and not lowered after a
  // failure, so a number is not used for two attempts.
  ++generation_;
  for (const config::MappingGroupRequest& group : start.groups) {
    log(Level::Info, "plan", session_id, describe_mirror_target(group));
  }
  switch (kind) {
    case StartKind::User: post_controller_status(ui_, {summaries::start_begins()}); break;
    case StartKind::Restart: post_controller_status(ui_, {summaries::restart_begins()}); break;
    case StartKind::Reconnect:
      post_controller_status(ui_, {summaries::reconnect_begins(start.attempt)});
      break;
  }

  // This thread receives no messages until start_session returns. Events sent through the sink
  // meanwhile wait in the queue and are dispatched after started() has set run_, so they are not
  // dropped for lack of a run.
  mapping::MappingEventSink sink =
      mapping::forward_session_events(sender_, session_id, generation_);
  auto session = services_.start_session(start.groups, sink, start.cancellation->cancelled);
  if (!session) {
    // The groups are moved out of `start` here, so start_failed must use its `groups` parameter
    // and not start.groups.
    start_failed(start, std::move(start.groups), session.error(), session_id);
    return;
  }
  started(std::move(start), std::move(*session), std::move(sink), std::move(*ports), session_id,
          use_wgc);
}

void ControllerLoop::started(ControllerRequest::Start start, mapping::MappingSession session,
                             mapping::MappingEventSink sink,
                             std::map<std::uint32_t, std::uint16_t> ports,
                             MappingSessionId session_id, bool use_wgc) {
  // Read once so that the branch taken and the statuses posted agree even if the flag changes
  // meanwhile.
  const bool shutting_down = shutdown_flag_.load();
  // The session came up although a cancel or shutdown had arrived. It is stopped on this thread
  // before run_ is set, so no stop worker and no StopFinished message are involved.
  if (shutting_down || start.cancellation->cancelled.load()) {
    auto stopped = services_.stop_session(session);
    if (stopped) {
      log(Level::Info, "cancelled", session_id,
          "mapping completed while cancellation was pending and was stopped");
      if (!shutting_down) post_controller_status(ui_, {summaries::choose_a_display()});
    } else {
      log_error(stopped.error(), session_id);
      if (!shutting_down) {
        post_controller_status(
            ui_, {summaries::cleanup_completed_with_errors(stopped.error().to_display())});
      }
    }
    return;
  }
  run_.emplace(mapping::ActiveRun{.session = std::move(session),
                                  .first_error = std::nullopt,
                                  .event_sink = std::move(sink),
                                  .sunshine_ports = std::move(ports),
                                  .cancellation = std::move(start.cancellation),
                                  .recoveries = {},
                                  .in_flight = {},
                                  .generation = generation_,
                                  .session_id = session_id,
                                  .use_wgc = use_wgc});
  // A live run supplies its own groups to restart(), so the kept ones are no longer needed.
  retry_groups_.reset();
  log(Level::Info, "running", session_id, "mapping is active");
  post_controller_status(ui_, {summaries::mapping_active()});
}

// Shutdown is tested first and posts no status, then cancellation, and what remains is a real
// failure handled by the kind of start.
void ControllerLoop::start_failed(const ControllerRequest::Start& start, Groups groups,
                                  const MappingError& error, MappingSessionId session_id) {
  const std::string text = error.to_display();
  if (shutdown_flag_.load()) {
    if (clean_cancellation(error)) {
      log(Level::Info, "shutdown", session_id, "mapping startup cancelled during shutdown");
    } else {
      log_error(error, session_id);
    }
    return;
  }
  if (start.cancellation->cancelled.load()) {
    if (clean_cancellation(error)) {
      log(Level::Info, "cancelled", session_id, "mapping startup cancelled");
      post_controller_status(ui_, {summaries::choose_a_display()});
    } else {
      log_error(error, session_id);
      post_controller_status(ui_, {summaries::cleanup_completed_with_errors(text)});
    }
    return;
  }
  log_error(error, session_id);
  switch (mapping::start_kind(start.kind)) {
    case StartKind::User: post_controller_status(ui_, {summaries::start_failed(text)}); break;
    case StartKind::Restart:
      keep_for_retry(std::move(groups));
      post_controller_status(ui_, {summaries::restart_failed(text)});
      break;
    case StartKind::Reconnect:
      // When retry_reconnect returns false, the groups are kept so that a later Restart request
      // can still use them.
      if (!retry_reconnect(start.attempt, groups, text, sender_, ui_, start.cancellation)) {
        keep_for_retry(std::move(groups));
      }
      break;
  }
}

// The groups come from one of three places: the active run, which is stopped first; the kept retry
// groups when idle; or stopping_groups_ while a stop is pending. With none of them, the request
// has no effect.
void ControllerLoop::restart(std::shared_ptr<mapping::StartupCancellation> cancellation) {
  if (!cancellation || cancellation->cancelled.load()) return;
  if (run_) {
    pending_restart_.emplace(requests_of(run_->session), std::move(cancellation));
    request_stop();
    return;
  }
  if (!stop_pending_) {
    if (!retry_groups_) return;
    Groups groups = std::move(*retry_groups_);
    retry_groups_.reset();
    send_restart(std::move(groups), std::move(cancellation));
    return;
  }
  // Copied, not moved, so that another Restart during the same stop can replace this one and still
  // find the groups.
  if (stopping_groups_) pending_restart_.emplace(*stopping_groups_, std::move(cancellation));
}

void ControllerLoop::mapping_event(ControllerMessage::Mapping message) {
  if (!run_ || message.generation != run_->generation) return;
  if (auto* ready = std::get_if<mapping::MappingEvent::GroupReady>(&message.event.value)) {
    const mapping::GroupReadyInfo& info = ready->info;
    const auto port = run_->sunshine_ports.find(info.group_id);
    // Streaming starts only for a group without a mirror target that has both a Sunshine id and a
    // reserved port. `info` refers into `ready`, so the command must be built before the status
    // below moves that data away.
    if (!info.mirror_target && info.sunshine_id && port != run_->sunshine_ports.end()) {
      (void)streaming_->send({SunshineCommand::Start{
          *info.sunshine_id, run_->generation, info.group_id, port->second,
          run_->use_wgc ? mapping::SunshineCapture::Wgc : mapping::SunshineCapture::Auto}});
    }
    post_controller_status(ui_, {ControllerStatus::GroupReady{std::move(ready->info)}});
  } else if (auto* notice = std::get_if<mapping::MappingEvent::GroupNotice>(&message.event.value)) {
    group_notice(*notice);
  }
}

// Requires run_ to be set, which mapping_event checks before calling.
void ControllerLoop::group_notice(const mapping::MappingEvent::GroupNotice& notice) {
  const auto& groups = run_->session.groups();
  const auto group = std::ranges::find_if(groups, [&](const mapping::MappingGroupRuntime& g) {
    return g.group_id() == notice.group_id;
  });
  // A notice with another sequence than the gate's, or for a closed gate, is dropped here, so it
  // can neither queue a recovery nor stop the run.
  if (group == groups.end() || group->gate->sequence() != notice.sequence ||
      !group->gate->is_open()) {
    return;
  }
  const std::uint32_t g = notice.group_id;
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, renderer_host::RendererNotice::FrameRate>) {
          // While a group has a recovery record that is not restored, its frame rates are not
          // shown.
          const auto record = run_->recoveries.find(g);
          if (record != run_->recoveries.end() && !record->second.restored) return;
          post_controller_status(ui_,
                                 {ControllerStatus::FrameRate{
                                     std::min(value.frames_per_second, kMaxShownFrameRate), g}});
        } else if constexpr (std::is_same_v<T, renderer_host::RendererNotice::TopologyLost>) {
          if (run_->cancellation->cancelled.load()) return;
          // Read afresh instead of taken from last_desktop_, and used for both calls below so that
          // the queued recovery and the published status agree.
          const bool allowed = mapping::read_desktop_state(revision_.get()).capture_allowed;
          queue_recovery(*run_, g, allowed, services_.clock(), ui_);
          publish_mapping_status(*run_, allowed, ui_);
        } else {
          // Later errors are logged and shown but do not replace the first one.
          if (!run_->first_error)
            run_->first_error = MappingError(MappingStage::Renderer, g, value.text);
          // The shown number is the group's place in the run counted from 1, not its group id.
          const auto position = static_cast<std::size_t>(group - groups.begin()) + 1;
          log(Level::Error, "renderer", run_->session_id,
              "Output " + std::to_string(position) + " stopped unexpectedly: " + value.text);
          post_controller_status(ui_, {summaries::output_stopped(position, value.text)});
          request_stop();
        }
      },
      notice.notice.value);
}

void ControllerLoop::desktop_failed() {
  // An earlier failure text, such as one from start_up, is kept.
  if (!desktop_failure_) {
    desktop_failure_ = "Desktop monitor stopped; restart VORN. See diagnostics for the failed API.";
  }
  if (!run_) return;
  // Stream-only groups have no capture to recover.
  for (const mapping::MappingGroupRuntime& group : run_->session.groups()) {
    if (group.target_id) queue_recovery(*run_, group.group_id(), false, services_.clock(), ui_);
  }
  // Pausing comes after the loop above so that the recoveries just queued are paused as well.
  pause_recoveries(*run_, *desktop_failure_);
  // A run without recoveries, such as one with stream-only groups, keeps its present status.
  if (!run_->recoveries.empty()) publish_mapping_status(*run_, false, ui_);
}

void ControllerLoop::stop_finished(ControllerMessage::StopFinished finished) {
  stopping_groups_.reset();
  finish_stop(finished.session_id, finished.error, ui_);
  // Taken out in every case, so a restart that is not sent now, for example because the stop
  // reported an error, cannot fire after a later stop.
  auto restart = std::exchange(pending_restart_, std::nullopt);
  if (restart && !finished.error && !shutdown_requested_ && !restart->second->cancelled.load()) {
    send_restart(std::move(restart->first), std::move(restart->second));
  }
  // Cleared in the same turn in which a restart was queued. Housekeeping then also clears a stop
  // request left over from the stop, with run_ empty, before the queued Start is received.
  stop_pending_ = false;
}

void controller_loop(ControllerContext context, ControllerServices& services) {
  core::Clock& clock = services.clock();
  ControllerLoop loop(context.sender, *context.ui, *context.shutdown_flag, services);
  loop.start_up();
  for (;;) {
    // Computed anew for each wait, since the previous turn may have added, finished or paused
    // recoveries.
    const std::optional<core::TimePoint> deadline = loop.wait_deadline();
    auto message =
        context.receiver.receive_until(clock, deadline.value_or(clock.now() + kBlockingWait));
    loop.apply_desktop();
    // A disconnected channel ends the loop at once. A timeout goes on to housekeeping without a
    // message, which is how a recovery that has come due gets started.
    if (!message && message.error() == core::ReceiveError::Disconnected) break;
    if (message) loop.dispatch(std::move(*message));
    if (!loop.housekeeping()) break;
  }
  loop.exit();
}

void controller_thread_main(ControllerContext context) { controller_loop(std::move(context)); }

}  // namespace vorn::controller
