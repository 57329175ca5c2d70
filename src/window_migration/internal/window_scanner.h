#pragma once

// One cycle of the scanner thread (window_migration.cpp), apart from its sleep, so that the
// cycle can be driven step by step.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "window_migration/window_migration.h"

namespace vorn::window_migration::internal {

// What a scanner thread keeps between its cycles.
struct ScannerState {
  std::vector<WindowKey> failed;    // not retried while they stay on the target
  std::vector<std::string> errors;  // the thread's result: distinct, at most kScannerErrorLimit

  void add_error(std::string error);
};

// Looks at the target once and moves what is new there; false when the thread must end.
bool scan_target_once(const WindowEnvironment& environment, std::uint64_t token,
                      MigrationHistory& history, const std::atomic<bool>& stop,
                      const Rect& target_rect, const Rect& virtual_source_rect,
                      ScannerState& state);

}  // namespace vorn::window_migration::internal
