#include "platform/process_info.h"

namespace vorn::platform {
namespace {

// Clock steps and file time granularity (two seconds on FAT) lean towards keeping a file.
constexpr std::int64_t kStartMarginMs = 2000;

}  // namespace

bool process_may_have_written(std::uint32_t pid, std::int64_t written_unix_ms) {
  const auto process = running_process(pid);
  if (!process) return false;
  return !process->start_unix_ms || *process->start_unix_ms <= written_unix_ms + kStartMarginMs;
}

}  // namespace vorn::platform
