#include "input/guard_thread.h"

namespace vorn::input {
namespace {

// Slots, not optionals: an owner thread ends after its guard is dropped, and a destructor of a
// thread-local would run on freed storage under mingw-w64.
thread_local core::ThreadSlot<GuardThreadState> t_guard;
thread_local core::ThreadSlot<GuardEnvironment> t_environment;

}  // namespace

core::ThreadSlot<GuardThreadState>& thread_guard() { return t_guard; }

const GuardEnvironment& environment() {
  if (t_environment) return *t_environment;
  static const GuardEnvironment system = system_guard_environment();
  return system;
}
void set_environment(GuardEnvironment environment) { t_environment = std::move(environment); }
void reset_environment() { t_environment.reset(); }

}  // namespace vorn::input
