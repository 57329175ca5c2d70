/*
 * Brings the virtual displays of all requested groups into their modes and returns their rows, or
 * fails at a deadline. Apply::run polls the display list without details, rejects unexpected or
 * duplicate connectors, sets each group's mode at most once and looks again. Once every group is
 * ready, a second read with details has to confirm the same state and supply the streaming ids
 * before the result is handed out. Cancellation is tested around each read, and one deadline
 * covers all the waiting. check_recovery_topology stands apart: it compares a given read with two
 * remembered rows.
 */
#include "topology/topology_apply.h"

#include <algorithm>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/ascii.h"
#include "diagnostics/logger.h"
#include "topology/display_modes.h"

namespace vorn::topology {
namespace {

using config::MappingGroupRequest;
using display::Display;
using display::DisplayList;
using display::DisplayReadError;

// The pause between two passes, and the upper limit of one wait for an identity.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

bool is_stream_only(const MappingGroupRequest& request) {
  return std::holds_alternative<config::MappingRoute::StreamOnly>(request.route.value);
}

// Relies on the enumerators counting quarter turns from zero: a value of 3 gives 270.
std::uint32_t degrees(core::Rotation rotation) { return static_cast<std::uint32_t>(rotation) * 90; }

DisplayList virtual_rows_of(const DisplayList& rows) {
  DisplayList out;
  for (const Display& row : rows)
    if (row.virtual_display) out.push_back(row);
  return out;
}

// Returns the first match. The pointer refers into the list passed in, so that list has to outlive
// it.
const Display* row_for(const DisplayList& virtual_rows, std::uint32_t group_id) {
  for (const Display& row : virtual_rows)
    if (row.connector_index == group_id) return &row;
  return nullptr;
}

// Demands an unrotated display whatever rotation the request asks for; that rotation appears only
// in the texts. A zero denominator on either side never counts as ready.
bool group_ready(const MappingGroupRequest& request, const Display& row) {
  const config::VirtualMode& mode = request.mode;
  return static_cast<std::int64_t>(row.rect.right) - row.rect.left == mode.width &&
         static_cast<std::int64_t>(row.rect.bottom) - row.rect.top == mode.height &&
         row.rotation == core::Rotation::Deg0 &&
         same_refresh_ratio(mode.refresh_numerator, mode.refresh_denominator, row.refresh_numerator,
                            row.refresh_denominator);
}

std::string requested_text(const MappingGroupRequest& request) {
  const config::VirtualMode& m = request.mode;
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "@" +
         std::to_string(m.refresh_numerator) + "/" + std::to_string(m.refresh_denominator) +
         " orientation=" + std::to_string(degrees(request.rotation)) + " topology_rotation=0";
}

// One entry per request in request order, joined by "; ". run() also uses it as the reason given
// on a timeout.
std::string readiness_summary(std::span<const MappingGroupRequest> requests,
                              const DisplayList& virtual_rows) {
  std::string text;
  for (const MappingGroupRequest& request : requests) {
    if (!text.empty()) text += "; ";
    text += describe_group_readiness(request, virtual_rows);
  }
  return text;
}

// insert() reports false in `second` for a value already in the set, so the first repeat ends the
// loop.
bool connectors_distinct(const DisplayList& virtual_rows) {
  std::set<std::uint32_t> seen;
  for (const Display& row : virtual_rows)
    if (!seen.insert(row.connector_index).second) return false;
  return true;
}

bool devices_distinct(const DisplayList& virtual_rows) {
  // Names are lowercased first, so DISPLAY1 and display1 count as the same device.
  std::set<std::string> seen;
  for (const Display& row : virtual_rows)
    if (!seen.insert(core::ascii_lowercase(row.device_name)).second) return false;
  return true;
}

// Ids 3 and 7 become "3, 7".
std::string joined_ids(const std::vector<std::uint32_t>& ids) {
  std::string text;
  for (std::uint32_t id : ids) {
    if (!text.empty()) text += ", ";
    text += std::to_string(id);
  }
  return text;
}

// One call of apply_virtual_topology: its deadline, the groups whose mode it tried, and the
// last texts it sent.
class Apply {
 public:
  // Holds references and a span, not copies, so the arguments have to outlive the object. The
  // deadline starts running here, not in run().
  Apply(display::DisplayConfigApi& api, core::Clock& clock,
        std::span<const MappingGroupRequest> requests, const ProgressSink& progress,
        const std::atomic<bool>& cancel)
      : api_(api),
        clock_(clock),
        requests_(requests),
        progress_(progress),
        cancel_(cancel),
        budget_(topology_budget_seconds(requests.size())),
        deadline_(clock.now() + std::chrono::seconds(budget_)) {}

  std::expected<VirtualTopology, TopologyError> run();

 private:
  // The rows of one read; none when an identity is still unpublished and the wait was taken.
  std::expected<std::optional<DisplayList>, TopologyError> read(bool with_details);
  // Sleeps at most one poll interval; the error is returned only once the deadline has passed.
  std::optional<TopologyError> wait_for_identity(const DisplayReadError& error);
  std::optional<TopologyError> check_virtual_rows(const DisplayList& virtual_rows) const;
  // Whether every group is ready; sets a group's mode once where Windows chose another.
  std::expected<bool, TopologyError> bring_to_mode(const DisplayList& virtual_rows);
  // An error ends the run, an empty result sends run() back to polling, and a topology is the
  // final answer.
  std::expected<std::optional<VirtualTopology>, TopologyError> identity_phase();
  std::optional<VirtualTopology> complete_topology(const DisplayList& rows) const;
  void wait_for_stream_identities(const DisplayList& virtual_rows);

  void progress(std::string text) { progress_(std::move(text)); }
  // Sends `text` unless it is the one last sent through `last`.
  void progress_once(std::string text, std::string& last);
  // Reaching the deadline exactly already counts as passed.
  bool deadline_passed() { return clock_.now() >= deadline_; }

  display::DisplayConfigApi& api_;
  core::Clock& clock_;
  std::span<const MappingGroupRequest> requests_;
  const ProgressSink& progress_;
  const std::atomic<bool>& cancel_;
  // Has to stay declared before `deadline_`: members are initialised in declaration order, and the
  // deadline is computed from this value.
  const std::uint32_t budget_;
  const core::TimePoint deadline_;
  // Ids of the groups whose mode has been set; it is not cleared during the run, so no group is
  // tried twice.
  std::set<std::uint32_t> tried_;
  // Each kind of message has its own last text, so messages of different kinds that alternate are
  // not sent again on every pass.
  std::string last_identity_wait_;
  std::string last_summary_;
  std::string last_stream_wait_;
  // Set while stream-only groups lack their streaming id, to be named as the reason on a timeout.
  std::optional<std::string> pending_stream_identity_;
};

// The deadline is tested at the end of a pass, so a topology completed in that pass is still
// returned even if time has just run out.
std::expected<VirtualTopology, TopologyError> Apply::run() {
  for (;;) {
    auto rows = read(false);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // read() has already slept and tested the deadline, so the next pass can begin at once.
    if (!*rows) continue;
    const DisplayList virtual_rows = virtual_rows_of(**rows);
    const std::string summary = readiness_summary(requests_, virtual_rows);
    progress_once(summary, last_summary_);
    // Comes before any mode change, so an unexpected or duplicate connector fails the run with the
    // modes untouched in this pass.
    if (auto error = check_virtual_rows(virtual_rows)) return std::unexpected(std::move(*error));
    auto all_ready = bring_to_mode(virtual_rows);
    if (!all_ready) return std::unexpected(std::move(all_ready.error()));
    if (*all_ready) {
      // The groups were ready in the read without details; the detailed read is a new one and may
      // show something else.
      auto found = identity_phase();
      if (!found) return std::unexpected(std::move(found.error()));
      if (*found) return std::move(**found);
    }
    if (deadline_passed()) {
      // When only streaming ids are missing, the summary would show every group as ready and
      // explain nothing. The noted reason takes its place.
      const std::string reason = pending_stream_identity_.value_or(summary);
      const std::string budget = std::to_string(budget_);
      progress("timeout after " + budget + " seconds; " + reason);
      return std::unexpected(TopologyError::topology("virtual displays were not ready after " +
                                                     budget + " seconds; " + reason));
    }
    clock_.sleep_for(kPollInterval);
  }
}

// Has three outcomes: the rows, an error that ends the run, or nothing when an identity is pending
// and the caller should read again.
std::expected<std::optional<DisplayList>, TopologyError> Apply::read(bool with_details) {
  if (cancel_) return std::unexpected(TopologyError::cancelled());
  auto rows = display::read_displays(with_details, api_, clock_);
  // Tested again because the flag may be set while the read is running; its rows are then dropped.
  if (cancel_) return std::unexpected(TopologyError::cancelled());
  if (rows) return std::move(*rows);
  // A pending identity is the one read error worth waiting out; the others end the run.
  if (rows.error().kind() != DisplayReadError::Kind::IdentityPending)
    return std::unexpected(TopologyError::topology(rows.error().message()));
  if (auto timed_out = wait_for_identity(rows.error())) return std::unexpected(*timed_out);
  return std::nullopt;
}

std::optional<TopologyError> Apply::wait_for_identity(const DisplayReadError& error) {
  progress_once("waiting for driver connector identity: " + error.message(), last_identity_wait_);
  if (deadline_passed()) {
    return TopologyError::topology("display identity did not become ready before timeout: " +
                                   error.message());
  }
  // Cut to the time left: with 30 ms to go it sleeps 30 ms, not 100, and the next pending read
  // then reports the timeout.
  clock_.sleep_for(std::min<core::Duration>(deadline_ - clock_.now(), kPollInterval));
  return std::nullopt;
}

// Finds states that polling is not expected to cure. Missing rows are no error here, since a
// display may still appear.
std::optional<TopologyError> Apply::check_virtual_rows(const DisplayList& virtual_rows) const {
  for (const Display& row : virtual_rows) {
    const bool requested = std::ranges::any_of(
        requests_, [&](const MappingGroupRequest& r) { return r.id == row.connector_index; });
    if (!requested) {
      return TopologyError::topology("unexpected VORN virtual connector " +
                                     std::to_string(row.connector_index) + " is active");
    }
  }
  if (!connectors_distinct(virtual_rows))
    return TopologyError::topology("more than one virtual source reported the same connector");
  // Sharing a source is an error only once there is a row for every request; with two rows for
  // three requests the run goes on polling.
  if (virtual_rows.size() == requests_.size() && !devices_distinct(virtual_rows))
    return TopologyError::topology("virtual connectors were cloned onto one GDI source");
  return std::nullopt;
}

// Returns true only if every group was ready in the rows passed in. Setting a mode does not make
// it true, because a later read has to show the change.
std::expected<bool, TopologyError> Apply::bring_to_mode(const DisplayList& virtual_rows) {
  bool all_ready = true;
  for (const MappingGroupRequest& request : requests_) {
    const Display* row = row_for(virtual_rows, request.id);
    if (row != nullptr && group_ready(request, *row)) continue;
    all_ready = false;
    // An absent group is skipped before the insert, so its single attempt is kept for the pass in
    // which its row appears.
    if (row == nullptr || !tried_.insert(request.id).second) continue;
    const std::string group = "group " + std::to_string(request.id);
    progress(group + " applying mode on device=" + row->device_name +
             " requested=" + requested_text(request));
    auto applied = apply_native_mode(api_, *row, request.mode);
    if (!applied) {
      progress(group + " mode apply rejected on device=" + row->device_name + ": " +
               applied.error());
      // One rejected mode ends the whole run, without trying the groups after it.
      return std::unexpected(
          TopologyError::for_group(TopologyError::Kind::Mode, request.id, applied.error()));
    }
    progress(group + " mode apply accepted on device=" + row->device_name +
             "; waiting for topology");
  }
  return all_ready;
}

std::expected<std::optional<VirtualTopology>, TopologyError> Apply::identity_phase() {
  // Clears the reason of an earlier pass, so a timeout does not name ids that have arrived since.
  pending_stream_identity_.reset();
  for (;;) {
    auto rows = read(true);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // Reads with details again while an identity is pending; the deadline and cancellation tests
    // in read() end this loop.
    if (!*rows) continue;
    if (auto found = complete_topology(**rows)) return found;
    wait_for_stream_identities(virtual_rows_of(**rows));
    // Back to run(), which tests the deadline, sleeps and starts again with a read without
    // details.
    return std::nullopt;
  }
}

// The ready row of every request (with its streaming-host id for a stream-only group), when
// the virtual rows are exactly one distinct monitor per request. Duplicates are no error here;
// the next pass reports them.
std::optional<VirtualTopology> Apply::complete_topology(const DisplayList& rows) const {
  const DisplayList virtual_rows = virtual_rows_of(rows);
  // With equal counts and distinct connectors, a row found for each request leaves no row over.
  if (virtual_rows.size() != requests_.size() || !connectors_distinct(virtual_rows) ||
      !devices_distinct(virtual_rows))
    return std::nullopt;
  // Keeps the full list, physical displays included, beside the virtual rows picked out below.
  VirtualTopology topology{{}, rows};
  for (const MappingGroupRequest& request : requests_) {
    const Display* row = row_for(virtual_rows, request.id);
    if (row == nullptr || !group_ready(request, *row)) return std::nullopt;
    // Only stream-only groups have to wait for this id; other groups are complete without it.
    if (is_stream_only(request) && !row->sunshine_id) return std::nullopt;
    // Added in request order, so the entry at an index belongs to the request at that index.
    topology.virtual_displays.push_back(*row);
  }
  return topology;
}

// Notes and announces the groups held up only by their streaming id. A group without a row is left
// out, as the summary already reports it absent.
void Apply::wait_for_stream_identities(const DisplayList& virtual_rows) {
  std::vector<std::uint32_t> missing;
  for (const MappingGroupRequest& request : requests_) {
    const Display* row = row_for(virtual_rows, request.id);
    if (is_stream_only(request) && row != nullptr && !row->sunshine_id)
      missing.push_back(request.id);
  }
  // Leaves the pending reason empty, so a timeout falls back to the summary.
  if (missing.empty()) return;
  const std::string groups = joined_ids(missing);
  pending_stream_identity_ = "streaming monitor identity missing: groups " + groups;
  progress_once("waiting for streaming monitor identity: groups " + groups, last_stream_wait_);
}

void Apply::progress_once(std::string text, std::string& last) {
  if (text == last) return;
  // Copied before the text is moved into the sink.
  last = text;
  progress(std::move(text));
}

// Rows are the same display when these fields match; `primary` and the details may differ.
bool same_display_row(const Display& a, const Display& b) {
  // Ids and device names ignore ASCII case, while refresh rates are compared as raw numbers: 60/1
  // and 120/2 count as different here.
  return core::ascii_equal_ignoring_case(a.id, b.id) &&
         core::ascii_equal_ignoring_case(a.device_name, b.device_name) &&
         a.connector_index == b.connector_index && a.rect == b.rect && a.rotation == b.rotation &&
         a.refresh_numerator == b.refresh_numerator &&
         a.refresh_denominator == b.refresh_denominator && a.virtual_display == b.virtual_display;
}

}  // namespace

// 15 seconds cover up to 8 groups, and each further one adds 2: 10 groups get 15 + 2 * 2 = 19. The
// test for more than 8 keeps the unsigned subtraction from wrapping.
std::uint32_t topology_budget_seconds(std::size_t groups) {
  return 15 + 2 * static_cast<std::uint32_t>(groups > 8 ? groups - 8 : 0);
}

// Says "absent" without a row, "ready" when the mode matches and "observed" when the display is
// there in another state. The last two also show the actual mode, so both can be compared in one
// line.
std::string describe_group_readiness(const MappingGroupRequest& request,
                                     const DisplayList& virtual_rows) {
  const std::string group = "group " + std::to_string(request.id);
  const std::string requested = " requested=" + requested_text(request);
  const Display* row = row_for(virtual_rows, request.id);
  if (row == nullptr) return group + " absent" + requested;
  return group + (group_ready(request, *row) ? " ready" : " observed") +
         " device=" + row->device_name +
         " actual=" + std::to_string(row->rect.right - row->rect.left) + "x" +
         std::to_string(row->rect.bottom - row->rect.top) + "@" +
         std::to_string(row->refresh_numerator) + "/" + std::to_string(row->refresh_denominator) +
         " rotation=" + std::to_string(degrees(row->rotation)) + requested;
}

std::expected<VirtualTopology, TopologyError> apply_virtual_topology(
    display::DisplayConfigApi& api, core::Clock& clock,
    std::span<const MappingGroupRequest> requests, const ProgressSink& progress,
    const std::atomic<bool>& cancel) {
  return Apply(api, clock, requests, progress, cancel).run();
}

std::expected<VirtualTopology, TopologyError> apply_virtual_topology(
    std::span<const MappingGroupRequest> requests, const ProgressSink& progress,
    const std::atomic<bool>& cancel) {
  return apply_virtual_topology(display::system_display_config(), core::steady_clock(), requests,
                                progress, cancel);
}

// Checks that the target and the group's virtual display are still as remembered, and returns a
// copy of the list if so. A failed read and a changed topology are both reported as recovery
// errors for the group.
std::expected<DisplayList, TopologyError> check_recovery_topology(
    const std::expected<DisplayList, DisplayReadError>& read, const Display& target,
    const Display& virtual_display, std::uint32_t group_id) {
  if (!read)
    return std::unexpected(
        TopologyError::for_group(TopologyError::Kind::Recovery, group_id, read.error().message()));
  const auto resolved = display::resolve_physical_display(*read, target.id);
  // A target that no longer resolves counts as changed.
  const bool target_unchanged = resolved && same_display_row(*resolved, target);
  std::size_t matches = 0;
  bool virtual_unchanged = false;
  for (const Display& row : *read) {
    if (!row.virtual_display || row.connector_index != group_id) continue;
    ++matches;
    // Holds the result for the last matching row. It is used only when there was exactly one
    // match, so it cannot hide a duplicate.
    virtual_unchanged = same_display_row(row, virtual_display);
  }
  if (target_unchanged && matches == 1 && virtual_unchanged) return *read;
  TopologyError error =
      TopologyError::for_group(TopologyError::Kind::Recovery, group_id,
                               "display topology changed before first frame could be committed");
  // Set only for a changed topology; the error for a failed read above is returned as for_group()
  // built it.
  error.retryable = true;
  return std::unexpected(std::move(error));
}

}  // namespace vorn::topology
