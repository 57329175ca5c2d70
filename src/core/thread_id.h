#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::core {

// The calling thread's runtime number: threads are numbered 1, 2, 3, ... in the order in which
// they first ask, and keep their number for life. Trace lines print it as "ThreadId(n)".
std::uint64_t runtime_thread_id();

// The next number, for a thread about to start: the thread adopts it before it asks for its own,
// so that its starter can name it without waiting for it to run.
std::uint64_t reserve_runtime_thread_id();
void adopt_runtime_thread_id(std::uint64_t id);

// "ThreadId(n)".
std::string debug_thread_id(std::uint64_t id);

}  // namespace vorn::core
