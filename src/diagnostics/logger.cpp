/*
 * Holds the process-wide logger pointer and turns events into records. init prepares the folder,
 * runs the legacy cleanup, and publishes a new DiagnosticsLog; share_log sets the same pointer,
 * and whichever comes first wins. The log_event overloads all end in log_record, which appends to
 * the published log or falls back to standard error. The time functions supply both time fields of
 * a record, and is_log_timestamp serves the cleanup's name matching.
 */
#include "diagnostics/logger.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "core/version.h"
#include "diagnostics/legacy_cleanup.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/process_info.h"

namespace vorn::diagnostics {
namespace {

// Published once and never destroyed: threads may still log while the process ends.
std::atomic<DiagnosticsLog*> published{nullptr};

Record make_record(Level level, std::string_view module, std::string_view stage,
                   const std::optional<MappingSessionId>& session, std::string message) {
  Record record;
  record.time = unix_time_ms();
  // Made from the same clock reading as `time`, so both fields name one instant. If the conversion
  // fails the text is empty, and to_json then leaves the key out.
  record.local_time = format_local_time(record.time).value_or("");
  record.level = level;
  record.module = module;
  record.stage = stage;
  record.mapping_session_id = session ? session->to_string() : "-";
  record.message = std::move(message);
  return record;
}

void log_record(Level level, std::string_view module, std::string_view stage,
                const std::optional<MappingSessionId>& session, std::string message) {
  Record record = make_record(level, module, stage, session, std::move(message));
  // The acquire pairs with the release in the publishing exchange, so a thread that sees the
  // pointer also sees the finished object behind it.
  DiagnosticsLog* log = published.load(std::memory_order_acquire);
  if (log == nullptr) {
    if (level == Level::Error)
      platform::write_stderr("VORN error [" + record.module + ":" + record.stage + " session=" +
                             record.mapping_session_id + "]: " + record.message + "\n");
    return;
  }
  // The failure goes to standard error rather than through log_event, which would only call append
  // again.
  if (auto appended = log->append(std::move(record)); !appended)
    platform::write_stderr("VORN diagnostics write failed: " + appended.error().text + "\n");
}

// Each record takes its own time; failures are ignored, the logger is not published yet.
void append_retention_records(DiagnosticsLog& log, const CleanupResult& cleanup) {
  // Appends straight to `log`, because log_event would find no published logger and drop Info and
  // Warn events.
  if (auto message = retention_removed_message(cleanup))
    (void)log.append(
        make_record(Level::Info, "diagnostics", "retention", std::nullopt, std::move(*message)));
  if (auto message = retention_failure_message(cleanup))
    (void)log.append(
        make_record(Level::Warn, "diagnostics", "retention", std::nullopt, std::move(*message)));
}

}  // namespace

std::expected<std::filesystem::path, LogError> init() {
  // Once a logger is published, later calls return its path and repeat none of the steps below.
  if (DiagnosticsLog* log = published.load(std::memory_order_acquire)) return log->log_path();
  auto path = log_file_path();
  if (!path) return std::unexpected(path.error());
  // A linked data or logs folder is refused before anything is created through it.
  if (auto plain = check_folders_are_not_links(*path); !plain)
    return std::unexpected(plain.error());
  if (path->has_parent_path()) {
    if (auto made = platform::create_folders(path->parent_path()); !made)
      return std::unexpected(LogError::system(made.error()));
  }
  // So is a log file that is a link: one warning now instead of a failure at every record.
  if (auto file = platform::File::open_append(*path); !file)
    return std::unexpected(LogError::system(file.error()));
  // Cleanup problems do not make init fail; they come back in the result and are written as a
  // warning. The call takes the diagnostics lock itself and gives it up before the appends below
  // need it.
  const CleanupResult cleanup = remove_legacy_log_files(*path);
  auto* log = new DiagnosticsLog(*path);
  append_retention_records(*log, cleanup);
  DiagnosticsLog* expected = nullptr;
  // On failure the exchange stores the pointer already published in `expected`, which is why it
  // can be dereferenced below. On success the object is never deleted.
  if (!published.compare_exchange_strong(expected, log, std::memory_order_acq_rel)) {
    delete log;  // another thread published first; its logger stays
    return expected->log_path();
  }
  // Only the call that published its logger reaches this point, so racing calls write a single
  // build record.
  const auto executable = platform::executable_path();
  log_event(Level::Info, "process", "build", std::nullopt,
            "pid=" + std::to_string(platform::current_process_id()) +
                " version=" + std::string(core::kVersion) + " build=" + std::string(core::kBuild) +
                " executable=" + executable.value_or(""));
  return log->log_path();
}

DiagnosticsLog* published_log() { return published.load(std::memory_order_acquire); }

// Stores the address, not a copy, so `log` must stay alive as long as anything may still log. A
// later init returns this log's path and creates nothing.
bool share_log(DiagnosticsLog& log) {
  DiagnosticsLog* expected = nullptr;
  return published.compare_exchange_strong(expected, &log, std::memory_order_acq_rel);
}

void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string_view message) {
  log_record(level, module, stage, session, std::string(message));
}

// Without this overload a string literal would convert equally well to string_view and
// std::string, and the call would be ambiguous. `message` must not be null.
void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, const char* message) {
  log_record(level, module, stage, session, std::string(message));
}

// Takes over the caller's buffer, so a message built for the call is not copied on its way into
// the record.
void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string&& message) {
  log_record(level, module, stage, session, std::move(message));
}

void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, const std::string& message) {
  log_record(level, module, stage, session, message);
}

std::uint64_t unix_time_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count cast to unsigned would turn into a time far in the future.
  if (since_epoch.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return static_cast<std::uint64_t>(ms);
}

std::optional<std::string> format_local_time(std::uint64_t unix_ms) {
  constexpr std::uint64_t kTicksPerMs = 10'000;
  constexpr std::uint64_t kEpochTicks = 116'444'736'000'000'000;  // 1601-01-01 to 1970-01-01
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The first test keeps the multiplication in the second from wrapping, and the second keeps the
  // sum below within 64 bits. An input of 0 yields kEpochTicks itself.
  if (unix_ms > kMax / kTicksPerMs || unix_ms * kTicksPerMs > kMax - kEpochTicks)
    return std::nullopt;
  auto local = platform::local_calendar_time(unix_ms * kTicksPerMs + kEpochTicks);
  if (!local) return std::nullopt;
  // The text of "%04d-%02d-%02d %02d:%02d:%02d.%03d", digit by digit (every record takes one);
  // a field wider than its place goes through the format itself.
  const int fields[] = {local->year,   local->month,  local->day,        local->hour,
                        local->minute, local->second, local->millisecond};
  constexpr std::size_t kWidths[] = {4, 2, 2, 2, 2, 2, 3};
  // The separators are already in place; the loop overwrites only the zeros.
  std::string text = "0000-00-00 00:00:00.000";
  std::size_t at = 0;
  for (std::size_t f = 0; f < std::size(fields); ++f) {
    int value = fields[f];
    const std::size_t width = kWidths[f];
    // Fills the field from its last digit leftwards: 45 milliseconds puts down 5, 4 and 0, giving
    // "045".
    for (std::size_t i = width; i-- > 0; value /= 10)
      text[at + i] = static_cast<char>('0' + value % 10);
    // A remainder means the field was too wide: year 12025 leaves 1 after four digits. Negative
    // values need their own test, since -5 is divided down to 0. Either way the partly filled text
    // is dropped.
    if (value != 0 || fields[f] < 0) {
      char wide[64];
      std::snprintf(wide, sizeof wide, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local->year,
                    local->month, local->day, local->hour, local->minute, local->second,
                    local->millisecond);
      return std::string(wide);
    }
    // Steps over the separator too, so the fields start at 0, 5, 8, 11, 14, 17 and 20.
    at += width + 1;
  }
  return text;
}

bool is_log_timestamp(std::string_view text) {
  if (text.size() != 15) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Position 8 must hold the dash and each other position a digit. No calendar check is made, so
    // "99999999-999999" passes.
    if (i == 8 ? text[i] != '-' : !digit) return false;
  }
  return true;
}

}  // namespace vorn::diagnostics
