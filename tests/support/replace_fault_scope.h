#pragma once

#include "platform/file_replace.h"

namespace vorn::test {

// While it lives, the next call of `step` of a file replacement in this process fails with
// `error` instead of calling the system, once.
class ReplaceFaultScope {
 public:
  ReplaceFaultScope(platform::ReplaceStep step, platform::SystemError error) {
    platform::arm_replace_fault_for_testing(step, std::move(error));
  }
  ~ReplaceFaultScope() { platform::clear_replace_fault_for_testing(); }
  ReplaceFaultScope(const ReplaceFaultScope&) = delete;
  ReplaceFaultScope& operator=(const ReplaceFaultScope&) = delete;
};

}  // namespace vorn::test
