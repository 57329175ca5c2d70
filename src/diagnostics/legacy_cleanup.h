#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::diagnostics {

// What older versions left in the logs folder: obsolete files go at once, expired ones once
// they are 30 days old, others stay.
enum class LegacyLogKind { Keep, Obsolete, Expired };
LegacyLogKind classify_legacy_log(std::string_view name);

struct CleanupResult {
  std::size_t removed = 0;
  std::vector<std::string> errors;  // one text per file (or step) that could not be cleaned
};

// Removes the legacy files beside `log_path` under the diagnostics lock.
CleanupResult remove_legacy_log_files(const std::filesystem::path& log_path);

// The messages of the start-up's retention records: the count removed (none when nothing was),
// and the failures with the first five texts (none when there were no failures).
std::optional<std::string> retention_removed_message(const CleanupResult& result);
std::optional<std::string> retention_failure_message(const CleanupResult& result);

}  // namespace vorn::diagnostics
