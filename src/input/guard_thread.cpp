#include "input/guard_thread.h"

namespace vorn::input {
namespace {

thread_local std::optional<GuardThreadState> t_guard;
thread_local std::optional<GuardEnvironment> t_environment;

}  // namespace

std::optional<GuardThreadState>& thread_guard() { return t_guard; }

const GuardEnvironment& environment() {
  if (!t_environment) t_environment = system_guard_environment();
  return *t_environment;
}
void set_environment(GuardEnvironment environment) { t_environment = std::move(environment); }
void reset_environment() { t_environment.reset(); }

}  // namespace vorn::input
