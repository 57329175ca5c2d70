#pragma once

#include <chrono>
#include <cstdint>

namespace vorn::test {

// The system's id of the calling thread, for eventually_asleep().
std::uint64_t current_thread_id();

// Waits (bounded, in real time) until thread `id` of this process sleeps inside a system call,
// so that a check made then that its call has not come back shows that the call waits, rather
// than that the thread has not got there yet. Whether it was seen asleep. Windows shows no
// thread's state to the process here: there it only pauses 300 ms and returns true.
bool eventually_asleep(std::uint64_t id,
                       std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace vorn::test
