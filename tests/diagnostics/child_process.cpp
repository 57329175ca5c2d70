/*
 * Finds the helper program in the test executable's own folder, and polls a file so that a test
 * can wait for what a helper writes to it.
 */
#include "support/child_process.h"

#include <thread>

#include "platform/path_text.h"
#include "platform/process_info.h"
#include "test_support.h"

namespace vorn::diagnostics::test {

std::filesystem::path helper_program() {
  const auto self = platform::executable_path();
  return platform::path_from_utf8(self.value_or("")).parent_path() / VORN_TEST_HELPER_NAME;
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The file is read before the clock is checked, so even a zero timeout gets one look.
  while (read_bytes(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace vorn::diagnostics::test
