#pragma once

// What tells one machine.json from the next without reading it (machine_stamp.cpp): hot
// simulated calls, and the driver host's frame ticks, keep what they derived from the machine
// until the stamp changes.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace vorn::sim {

class MachineStamp {
 public:
  // Whether machine.json of the current root differs from the file last seen, which it then
  // remembers; none when there is no file to look at.
  std::optional<bool> changed();
  // Forgets the file, so the next look counts as a change (what was derived from it failed).
  void forget() { root_.clear(); }

 private:
  std::string root_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = -1;
  timespec modified_{};
};

}  // namespace vorn::sim
