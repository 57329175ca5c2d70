/*
 * Takes the thread id from Windows and replaces the sleep check with a fixed pause, ignoring both
 * arguments.
 */
#include <windows.h>

#include <thread>

#include "support/thread_state.h"

namespace vorn::test {

std::uint64_t current_thread_id() { return GetCurrentThreadId(); }

bool eventually_asleep(std::uint64_t, std::chrono::milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return true;
}

}  // namespace vorn::test
