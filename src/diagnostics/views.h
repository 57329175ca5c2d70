#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/log_error.h"
#include "diagnostics/record.h"

namespace vorn::diagnostics {

// The records of "vorn.log.2", "vorn.log.1" and "vorn.log" in that order, read under the
// diagnostics lock: the last 200 lines that parse, oldest first. Missing files and lines that do
// not parse are skipped; a file that cannot be opened or read, or a line that is not UTF-8,
// fails the whole read.
std::expected<std::vector<Record>, LogError> read_log_records();

// The four texts of the diagnostics page.
struct LogView {
  std::string last_error_text;
  std::string diagnostic_records_text;
  std::string log_path_text;
  std::string diagnostics_notice;
};

// Reads the log files (or, when that fails, this process's ring) and builds the page's texts.
LogView build_log_view();

// The quick-access window's properties that the diagnostics page shows. The UI layer implements
// it over its root window; the setters are called on the UI thread.
class DiagnosticsViewTarget {
 public:
  virtual ~DiagnosticsViewTarget() = default;
  virtual void set_last_error_text(std::string text) = 0;
  virtual void set_diagnostic_records_text(std::string text) = 0;
  virtual void set_log_path_text(std::string text) = 0;
  virtual void set_diagnostics_notice(std::string text) = 0;
};

// Builds the view and sets the four properties in the order of the LogView fields.
void read_log_view(DiagnosticsViewTarget& window);

// "[time] LEVEL · module/stage[ · session]", a line feed, and the message on one line.
std::string format_log_line(const Record& record);

// Every carriage return and line feed replaced by one blank.
std::string single_line_text(std::string_view text);

// Shows the log folder in the file manager, creating it first; a failure is a text for the user.
std::expected<void, std::string> open_log_folder();

}  // namespace vorn::diagnostics
