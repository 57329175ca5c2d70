#pragma once

#include <chrono>
#include <thread>

namespace vorn::test {

// Polls `condition` in real time until it holds or `bound` has passed; whether it held. For
// what another thread or process brings about where there is nothing to wait on. The default
// bound is far above any load: it only ends a test that has failed.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vorn::test
