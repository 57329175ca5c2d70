#include "diagnostics/log_file.h"

#include <limits>
#include <optional>
#include <variant>

#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace vorn::diagnostics {
namespace {

std::unexpected<LogError> system_error(const platform::SystemError& error) {
  return std::unexpected(LogError::system(error));
}

std::expected<platform::NamedMutex, LogError> open_mutex() {
  auto mutex = platform::NamedMutex::create_or_open("Local\\VORNDiagnostics-v1");
  if (!mutex) return std::unexpected(LogError{LogError::Kind::Other, mutex.error().to_display()});
  return std::move(*mutex);
}

std::unexpected<LogError> wait_error(const platform::MutexWaitFailure& failure) {
  if (const auto* error = std::get_if<platform::SystemError>(&failure.reason))
    return system_error(*error);
  return std::unexpected(
      LogError{LogError::Kind::Other, "unexpected diagnostics mutex wait result: " +
                                          std::to_string(std::get<std::uint32_t>(failure.reason))});
}

}  // namespace

std::expected<std::filesystem::path, LogError> log_file_path() {
  auto data = platform::data_folder();
  if (!data)
    return std::unexpected(
        LogError{LogError::Kind::NotFound,
                 "LOCALAPPDATA is unavailable; cannot locate the VORN log directory"});
  return *data / "logs" / "vorn.log";
}

std::filesystem::path rotated_log_path(const std::filesystem::path& path, unsigned n) {
  std::filesystem::path name = path.filename();
  if (name.empty()) name = "vorn.log";
  name += "." + std::to_string(n);
  return path.parent_path() / name;
}

std::expected<platform::NamedMutexGuard, LogError> lock() {
  auto mutex = open_mutex();
  if (!mutex) return std::unexpected(mutex.error());
  auto guard = std::move(*mutex).acquire();
  if (!guard) return wait_error(guard.error());
  return std::move(*guard);
}

std::expected<void, LogError> check_folders_are_not_links(const std::filesystem::path& log_path) {
  const std::filesystem::path logs = log_path.parent_path();
  for (const std::filesystem::path& folder : {logs, logs.parent_path()}) {
    if (folder.empty()) continue;
    auto link = platform::is_link(folder);
    if (!link) return system_error(link.error());
    if (*link)
      return std::unexpected(LogError{
          LogError::Kind::Other, platform::path_to_utf8(folder) +
                                     " is a symbolic link or junction; log files there are not "
                                     "written, deleted or renamed"});
  }
  return {};
}

std::expected<void, LogError> DiagnosticsLog::append(Record record) {
  std::string line = record.to_json() + "\n";
  if (line.size() > kMaxFileBytes) {
    record.message.clear();
    line = record.to_json();
    if (line.size() >= kMaxFileBytes)
      return std::unexpected(
          LogError{LogError::Kind::InvalidInput,
                   "maximum log file size is too small for a diagnostic record"});
    line += '\n';
  }
  const bool flush = record.level == Level::Error;
  std::lock_guard ring_lock(ring_mutex_);
  if (ring_.size() >= kRingCapacity) ring_.pop_front();
  ring_.push_back(std::move(record));
  auto guard = lock_kept();
  if (!guard) return std::unexpected(guard.error());
  auto written = write_line(line, flush);
  // A handle kept after a failure could be one the failure left in doubt.
  if (!written || platform::open_files_block_replacing()) file_.reset();
  return written;
}

std::expected<platform::NamedMutexGuard, LogError> DiagnosticsLog::lock_kept() {
  if (!mutex_) {
    auto mutex = open_mutex();
    if (!mutex) return std::unexpected(mutex.error());
    mutex_.emplace(std::move(*mutex));
  }
  auto guard = mutex_->lock();
  if (!guard) return wait_error(guard.error());
  return std::move(*guard);
}

// The handle whose size decides the rotation takes the line. It is kept to the next record
// only where that stops no other process's rotation: on Windows (and under Wine) an open handle
// stops another process from deleting or replacing the file. A kept handle is used while the
// path still names its file, and the look at the path gives its size; after a rotation or
// removal by another process the log is opened again.
std::expected<void, LogError> DiagnosticsLog::write_line(const std::string& line, bool flush) {
  auto current = current_size();
  if (!current) return std::unexpected(current.error());
  std::uint64_t size = *current;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t total = size > max - line.size() ? max : size + line.size();
  if (size != 0 && total > kMaxFileBytes) {
    file_.reset();  // the file is about to become a backup
    if (auto rotated = rotate(); !rotated) return rotated;
    auto fresh = open_file();
    if (!fresh) return std::unexpected(fresh.error());
    size = *fresh;
  }
  if (auto written = file_->write_all(line); !written) {
    // A full disk can take part of the line: cut it off, or the next record is glued to it.
    (void)file_->truncate(size);
    return system_error(written.error());
  }
  if (flush) {
    if (auto flushed = file_->flush_to_disk(); !flushed) return system_error(flushed.error());
  }
  return {};
}

std::expected<std::uint64_t, LogError> DiagnosticsLog::current_size() {
  if (file_) {
    auto named = file_->size_if_named_by(log_path_);
    if (!named) return system_error(named.error());
    if (*named) return **named;
    file_.reset();
  }
  return open_file();
}

// Opening is where a linked folder could redirect the writes, so the folders are checked here.
// A kept handle is bound to the file it opened, wherever that file's name goes, and is only used
// while the log path (its last part not followed) names that same file.
std::expected<std::uint64_t, LogError> DiagnosticsLog::open_file() {
  if (auto plain = check_folders_are_not_links(log_path_); !plain)
    return std::unexpected(plain.error());
  auto opened = platform::File::open_append(log_path_);
  if (!opened) return system_error(opened.error());
  auto size = opened->size();
  if (!size) return system_error(size.error());
  file_.emplace(std::move(*opened));
  return *size;
}

std::expected<void, LogError> DiagnosticsLog::rotate() {
  if (auto plain = check_folders_are_not_links(log_path_); !plain) return plain;
  const std::filesystem::path first = rotated_log_path(log_path_, 1);
  const std::filesystem::path second = rotated_log_path(log_path_, 2);
  if (platform::file_exists(second)) {
    if (auto deleted = platform::delete_file(second); !deleted)
      return system_error(deleted.error());
  }
  if (platform::file_exists(first)) {
    if (auto moved = platform::rename_replacing(first, second); !moved)
      return system_error(moved.error());
  }
  if (platform::file_exists(log_path_)) {
    if (auto moved = platform::rename_replacing(log_path_, first); !moved)
      return system_error(moved.error());
  }
  return {};
}

std::vector<Record> DiagnosticsLog::recent_records() const {
  std::lock_guard ring_lock(ring_mutex_);
  return {ring_.begin(), ring_.end()};
}

}  // namespace vorn::diagnostics
