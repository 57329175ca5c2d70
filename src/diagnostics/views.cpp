/*
 * Gathers the records of the log files and turns them into the texts of the diagnostics page.
 * read_log_records sends the files, oldest first, through one bounded queue; that order matters
 * because the queue drops from its front, so what survives is the newest end of the log.
 * build_log_view formats the result, or this process's own records when the read fails, and
 * read_log_view hands the four texts to the window. open_log_folder stands apart and uses only the
 * log path.
 */
#include "diagnostics/views.h"

#include <algorithm>
#include <array>
#include <deque>

#include "core/utf.h"
#include "diagnostics/log_file.h"
#include "diagnostics/logger.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/shell.h"

namespace vorn::diagnostics {
namespace {

constexpr std::size_t kMaxRecords = 200;
constexpr std::size_t kShownRecords = 40;
constexpr std::size_t kReadBuffer = 8192;

class RecordQueue {
 public:
  void add(Record record) {
    // Dropping the front before the push keeps the size at 200 or less: the 201st record pushes
    // out the first.
    if (records_.size() == kMaxRecords) records_.pop_front();
    records_.push_back(std::move(record));
  }
  std::vector<Record> take() { return {records_.begin(), records_.end()}; }

 private:
  std::deque<Record> records_;
};

// Finishes one collected line and, on success, empties the buffer so that the caller can collect
// the next one in it. A line that does not parse is dropped without an error, while invalid UTF-8
// ends the read.
std::expected<void, LogError> take_line(std::string& line, RecordQueue& queue) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!core::is_valid_utf8(line))
    return std::unexpected(
        LogError{LogError::Kind::InvalidData, "stream did not contain valid UTF-8"});
  if (auto record = Record::parse_line(line)) queue.add(std::move(*record));
  line.clear();
  return {};
}

std::expected<void, LogError> read_file(platform::File& file, RecordQueue& queue) {
  std::array<char, kReadBuffer> buffer;
  // Outlives the single reads, so a line cut by the end of the buffer is continued by the next
  // one. A UTF-8 character split between two reads is likewise whole again before it is checked.
  std::string line;
  for (;;) {
    auto got = file.read(buffer);
    if (!got) return std::unexpected(LogError::system(got.error()));
    if (*got == 0) break;
    for (std::string_view chunk(buffer.data(), *got); !chunk.empty();) {
      const std::size_t end = chunk.find('\n');
      // Without a line feed `end` is npos, and substr then takes the whole rest of the chunk.
      line.append(chunk.substr(0, end));
      if (end == std::string_view::npos) break;
      if (auto taken = take_line(line, queue); !taken) return taken;
      chunk.remove_prefix(end + 1);
    }
  }
  // The last line counts even when the file does not end in a line feed.
  if (!line.empty()) return take_line(line, queue);
  return {};
}

std::string last_error_line(const std::vector<Record>& records) {
  const Record* newest = nullptr;
  // With >= the later of two errors with the same time wins, which is the one logged further down.
  for (const Record& record : records)
    if (record.level == Level::Error && (newest == nullptr || record.time >= newest->time))
      newest = &record;
  if (newest == nullptr) return "";
  return newest->module + " / " + newest->stage + ": " + single_line_text(newest->message);
}

std::string recent_records_text(const std::vector<Record>& records) {
  if (records.empty()) return "No diagnostic records are available.";
  std::vector<const Record*> order;
  for (const Record& record : records) order.push_back(&record);
  // Sorts pointers, newest first, so no record is copied; records with equal times keep their log
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Record* a, const Record* b) { return a->time > b->time; });
  std::string text;
  for (std::size_t i = 0; i < order.size() && i < kShownRecords; ++i) {
    if (i > 0) text += "\n\n";
    text += format_log_line(*order[i]);
  }
  return text;
}

}  // namespace

std::expected<std::vector<Record>, LogError> read_log_records() {
  auto path = log_file_path();
  if (!path) return std::unexpected(path.error());
  // Held until the function returns, so all three files are read under the same lock.
  auto guard = lock();
  if (!guard) return std::unexpected(guard.error());
  RecordQueue queue;
  for (const std::filesystem::path& file_path :
       {rotated_log_path(*path, 2), rotated_log_path(*path, 1), *path}) {
    auto file = platform::File::open_read(file_path);
    if (!file) return std::unexpected(LogError::system(file.error()));
    // The open succeeded but gave no file: a missing log file is skipped.
    if (!*file) continue;
    if (auto read = read_file(**file, queue); !read) return std::unexpected(read.error());
  }
  return queue.take();
}

LogView build_log_view() {
  LogView view;
  std::vector<Record> records;
  if (auto read = read_log_records()) {
    records = std::move(*read);
  } else {
    view.diagnostics_notice =
        "Couldn\u2019t read the log file; showing this process only: " + read.error().text;
    // With no published log either, `records` stays empty and the page says that none are
    // available.
    if (DiagnosticsLog* log = published_log()) records = log->recent_records();
  }
  view.last_error_text = last_error_line(records);
  view.diagnostic_records_text = recent_records_text(records);
  // Looked up apart from the read, so the page can name the path even when the files could not be
  // read.
  auto path = log_file_path();
  view.log_path_text =
      path ? platform::path_to_utf8(*path) : "Log path unavailable: " + path.error().text;
  return view;
}

void read_log_view(DiagnosticsViewTarget& window) {
  LogView view = build_log_view();
  window.set_last_error_text(std::move(view.last_error_text));
  window.set_diagnostic_records_text(std::move(view.diagnostic_records_text));
  window.set_log_path_text(std::move(view.log_path_text));
  window.set_diagnostics_notice(std::move(view.diagnostics_notice));
}

std::string format_log_line(const Record& record) {
  std::string time = record.local_time;
  // Falls back in two steps: the time formatted from the milliseconds, then the bare number.
  if (time.empty()) time = format_local_time(record.time).value_or(std::to_string(record.time));
  std::string session;
  if (record.mapping_session_id != "-") session = " \u00b7 " + record.mapping_session_id;
  return "[" + time + "] " + std::string(level_name(record.level)) + " \u00b7 " + record.module +
         "/" + record.stage + session + "\n" + single_line_text(record.message);
}

std::string single_line_text(std::string_view text) {
  std::string out(text);
  // Replaces character by character, so the length stays the same and "a\r\nb" gets two blanks
  // between its letters.
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

std::expected<void, std::string> open_log_folder() {
  auto path = log_file_path();
  if (!path) return std::unexpected("Couldn\u2019t locate the log folder: " + path.error().text);
  const std::filesystem::path folder = path->parent_path();
  // A path that is only a file name has an empty parent, which could be neither created nor
  // opened.
  if (folder.empty()) return std::unexpected("The diagnostic log path has no parent folder");
  if (auto made = platform::create_folders(folder); !made)
    return std::unexpected("Couldn\u2019t create the log folder at " +
                           platform::path_to_utf8(folder) + ": " + made.error().to_display());
  if (auto opened = platform::open_folder_in_file_manager(folder); !opened)
    return std::unexpected("Couldn\u2019t open the log folder: " + opened.error().to_display());
  return {};
}

}  // namespace vorn::diagnostics
