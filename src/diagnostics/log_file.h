#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "diagnostics/log_error.h"
#include "diagnostics/record.h"
#include "platform/files.h"
#include "platform/named_mutex.h"

namespace vorn::diagnostics {

// %LOCALAPPDATA%\VORN\logs\vorn.log, or a NotFound error when LOCALAPPDATA is unset or empty.
std::expected<std::filesystem::path, LogError> log_file_path();

// Backup n of the log at `path`: its file name followed by "." and n, in the same folder.
std::filesystem::path rotated_log_path(const std::filesystem::path& path, unsigned n);

// Acquires "Local\VORNDiagnostics-v1", which serialises every access to the log files across
// the processes of the session. A fresh handle per acquisition; none is kept between them.
std::expected<platform::NamedMutexGuard, LogError> lock();

// The log files are touched by the elevated tray as well: refuses (Other) to write, delete or
// rename through a logs folder or data folder that is a symbolic link or junction.
std::expected<void, LogError> check_folders_are_not_links(const std::filesystem::path& log_path);

// The logger state on which appending and rotation work: the log path and the ring of the
// records this process appended, oldest first.
class DiagnosticsLog {
 public:
  static constexpr std::uint64_t kMaxFileBytes = 1'572'864;  // one file, and so the longest line
  static constexpr std::size_t kRingCapacity = 200;

  explicit DiagnosticsLog(std::filesystem::path log_path) : log_path_(std::move(log_path)) {}

  // Adds the record to the ring and then, under the named mutex, to the file, rotating first
  // when the line would push the file past the cap. A line too long for one file is written
  // with an empty message. Error records are flushed to disk before this returns. The mutex's
  // handle is opened at the first append and kept; so is the file's, where keeping it open
  // stops no other process's rotation (platform::open_files_block_replacing).
  std::expected<void, LogError> append(Record record);

  // Copies of the ring's records, oldest first.
  std::vector<Record> recent_records() const;

  const std::filesystem::path& log_path() const { return log_path_; }

 private:
  std::expected<platform::NamedMutexGuard, LogError> lock_kept();
  std::expected<void, LogError> write_line(const std::string& line, bool flush);
  // The log's size through the kept handle while the path names its file, else through the
  // handle opened now.
  std::expected<std::uint64_t, LogError> current_size();
  // Opens the log as the append handle and returns its size.
  std::expected<std::uint64_t, LogError> open_file();
  std::expected<void, LogError> rotate();

  std::filesystem::path log_path_;
  mutable std::mutex ring_mutex_;  // held for a whole append: it guards the members below too
  std::deque<Record> ring_;
  std::optional<platform::NamedMutex> mutex_;
  std::optional<platform::File> file_;  // the append handle, while the log path names its file
};

}  // namespace vorn::diagnostics
