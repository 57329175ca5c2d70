#pragma once

#include <string>
#include <vector>

#include "renderer/mirror_window.h"
#include "support/diagnostics_capture.h"

namespace vorn::renderer::owner_test {

// The lifecycle texts of the records since `capture`, without the process and thread prefix.
inline std::vector<std::string> lifecycle_texts(const vorn::test::DiagnosticsCapture& capture) {
  std::vector<std::string> texts;
  for (const auto& r : capture.records("renderer", "lifecycle")) {
    const auto end = r.message.find(") ", r.message.find("thread=ThreadId("));
    texts.push_back(r.message.substr(end + 2));
  }
  return texts;
}

// The class the owner that ended last registered: the one before the next counter value.
inline std::string last_class_name() {
  const std::string next = next_mirror_class_name();
  const std::size_t dash = next.rfind('-');
  return next.substr(0, dash + 1) + std::to_string(std::stoull(next.substr(dash + 1)) - 1);
}

}  // namespace vorn::renderer::owner_test
