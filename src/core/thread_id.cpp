#include "core/thread_id.h"

#include <atomic>

#include "core/debug_text.h"

namespace vorn::core {

std::uint64_t runtime_thread_id() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t id = next.fetch_add(1);
  return id;
}

std::string debug_thread_id(std::uint64_t id) {
  return debug_wrapper("ThreadId", std::to_string(id));
}

}  // namespace vorn::core
