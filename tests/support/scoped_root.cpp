/*
 * Points VORN_SIM_ROOT at a new folder before reset_machine runs, and on destruction restores the
 * variable before it removes the folder.
 */
#include "support/scoped_root.h"

#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "sim/live_state.h"

namespace vorn::test {

ScopedRoot::ScopedRoot(const sim::Machine& machine)
    : previous_(platform::env_var("VORN_SIM_ROOT")) {
  std::string name = (std::filesystem::temp_directory_path() / "vorn-sim-test-XXXXXX").string();
  // mkdtemp replaces the six X characters inside `name` itself, so the path is taken from it
  // afterwards.
  if (::mkdtemp(name.data()) == nullptr) std::abort();  // no place for the test's machine
  path_ = name;
  platform::set_env_var("VORN_SIM_ROOT", path_.string());
  if (!sim::reset_machine(machine)) std::abort();
}

ScopedRoot::~ScopedRoot() {
  platform::set_env_var("VORN_SIM_ROOT", previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vorn::test
