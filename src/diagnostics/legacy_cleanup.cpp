/*
 * Deletes leftover log files beside the current log, choosing them by name and, for some, by age.
 * classify_legacy_log judges the name alone; remove_legacy_log_files applies the age limit and
 * gathers failures as texts, so one stubborn file does not stop the rest. The two message
 * functions then turn the result into log text, or into nothing.
 */
#include "diagnostics/legacy_cleanup.h"

#include <array>

#include "diagnostics/log_file.h"
#include "diagnostics/logger.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace vorn::diagnostics {
namespace {

constexpr std::int64_t kExpiryMs = 2'592'000'000;  // 30 days
// Eight digits, a dash and six digits; is_log_timestamp refuses any other length.
constexpr std::size_t kStampBytes = 15;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// `prefix`, then (when `free_text`) any text, then a stamp, then ".log".
bool matches_stamped(std::string_view name, std::string_view prefix, bool free_text) {
  // The 4 is the length of ".log". The size test keeps prefix and suffix from overlapping and the
  // subtraction below from wrapping.
  if (name.size() < prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(".log"))
    return false;
  const std::size_t middle = name.size() - prefix.size() - 4;
  if (middle < kStampBytes) return false;
  if (!free_text && middle != kStampBytes) return false;
  // In "setup-20250101-120000.log" (25 characters) the stamp starts at 25 - 4 - 15 = 6, right
  // after the prefix. With free text the stamp is still the last 15 characters before ".log".
  return is_log_timestamp(name.substr(name.size() - 4 - kStampBytes, kStampBytes));
}

}  // namespace

// Whole names match in any ASCII case, stamped prefixes only as written. An unmatched name, such
// as "vorn.log" or "vorn.log.1", is kept.
LegacyLogKind classify_legacy_log(std::string_view name) {
  if (equals_ignoring_ascii_case(name, "error.log") ||
      equals_ignoring_ascii_case(name, "latest.log") || matches_stamped(name, "VORN-", false))
    return LegacyLogKind::Obsolete;
  if (equals_ignoring_ascii_case(name, "sunshine-actions.log") ||
      matches_stamped(name, "setup-", false))
    return LegacyLogKind::Expired;
  constexpr std::array<std::string_view, 4> kFreePrefixes = {
      "elevated-", "native-smoke-", "programfiles-sync-", "ab-driver-verify-"};
  for (const std::string_view prefix : kFreePrefixes)
    if (matches_stamped(name, prefix, true)) return LegacyLogKind::Expired;
  return LegacyLogKind::Keep;
}

CleanupResult remove_legacy_log_files(const std::filesystem::path& log_path) {
  CleanupResult result;
  // Held until the function returns, so listing and deleting happen under one acquisition.
  auto guard = lock();
  if (!guard) {
    result.errors.push_back("could not acquire the diagnostics lock: " + guard.error().text);
    return result;
  }
  const auto now = static_cast<std::int64_t>(unix_time_ms());
  std::filesystem::path folder = log_path.parent_path();
  if (folder.empty()) folder = ".";
  if (auto plain = check_folders_are_not_links(log_path); !plain) {
    result.errors.push_back(plain.error().text);
    return result;
  }
  auto listing = platform::list_folder(folder);
  if (!listing) {
    result.errors.push_back(platform::path_to_utf8(folder) + ": " + listing.error().to_display());
    return result;
  }
  // Unreadable entries are reported, and the remaining ones are still processed.
  for (const platform::SystemError& error : listing->entry_errors)
    result.errors.push_back(error.to_display());
  for (const platform::FolderEntry& entry : listing->entries) {
    if (entry.kind != platform::FolderEntry::Kind::File || !entry.name_is_unicode) continue;
    const LegacyLogKind kind = classify_legacy_log(entry.name);
    if (kind == LegacyLogKind::Keep) continue;
    // Age counts from the last write, not from the stamp in the name. Ten days is 864,000,000 ms,
    // so that file stays; at exactly 30 days it goes.
    if (kind == LegacyLogKind::Expired && now - entry.last_write_unix_ms < kExpiryMs) continue;
    const std::filesystem::path path = folder / platform::path_from_utf8(entry.name);
    auto removed = platform::delete_file(path);
    // A file that has vanished since the listing counts neither as removed nor as an error.
    if (removed)
      ++result.removed;
    else if (!platform::is_not_found(removed.error()))
      result.errors.push_back(platform::path_to_utf8(path) + ": " + removed.error().to_display());
  }
  return result;
}

std::optional<std::string> retention_removed_message(const CleanupResult& result) {
  if (result.removed == 0) return std::nullopt;
  return "removed " + std::to_string(result.removed) + " obsolete or expired legacy log file(s)";
}

std::optional<std::string> retention_failure_message(const CleanupResult& result) {
  if (result.errors.empty()) return std::nullopt;
  std::string message =
      "could not clean " + std::to_string(result.errors.size()) + " legacy log file(s): ";
  for (std::size_t i = 0; i < result.errors.size() && i < 5; ++i) {
    if (i > 0) message += "; ";
    message += result.errors[i];
  }
  return message;
}

}  // namespace vorn::diagnostics
