#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/log_error.h"
#include "diagnostics/log_file.h"
#include "diagnostics/record.h"

namespace vorn::diagnostics {

// Creates and publishes the process-wide logger (once), after creating the logs folder and
// removing log files of older versions. Returns the path of "vorn.log". A failure leaves the
// process without a logger; a later call may succeed.
std::expected<std::filesystem::path, LogError> init();

// The published logger, or null before init succeeded. It lives until the process ends.
DiagnosticsLog* published_log();

// Publishes a logger that another copy of this library in the process made (the UI module,
// which carries its own, writes through the program's); false when one is published already.
bool share_log(DiagnosticsLog& log);

// Records one event; never fails. Without a logger, Error events go to standard error and the
// others are dropped; an append failure is reported on standard error.
void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string_view message);
void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, const char* message);
void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string&& message);
void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, const std::string& message);

// Milliseconds since 1970-01-01 UTC by the system clock; 0 before 1970, saturating at 64 bits.
std::uint64_t unix_time_ms();

// "2025-12-15 13:00:00.123" in the current time zone, or empty when the instant cannot be
// converted.
std::optional<std::string> format_local_time(std::uint64_t unix_ms);

// Exactly eight ASCII digits, "-", six ASCII digits (20250101-120000); the shape only.
bool is_log_timestamp(std::string_view text);

}  // namespace vorn::diagnostics
