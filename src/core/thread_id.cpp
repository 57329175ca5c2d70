/*
 * Draws thread numbers from one atomic counter and keeps each thread's own in thread-local
 * storage.
 */
#include "core/thread_id.h"

#include <atomic>

#include "core/debug_text.h"

namespace vorn::core {
namespace {

// Starts at 1 because 0 marks a thread without a number.
std::atomic<std::uint64_t> next_id{1};
thread_local std::uint64_t own_id = 0;  // 0 until the thread asks or adopts its number

}  // namespace

std::uint64_t runtime_thread_id() {
  if (own_id == 0) own_id = next_id.fetch_add(1);
  return own_id;
}

std::uint64_t reserve_runtime_thread_id() { return next_id.fetch_add(1); }

void adopt_runtime_thread_id(std::uint64_t id) { own_id = id; }

std::string debug_thread_id(std::uint64_t id) {
  return debug_wrapper("ThreadId", std::to_string(id));
}

}  // namespace vorn::core
