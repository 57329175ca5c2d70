/*
 * Takes the root path and the device, inode, size and nanosecond modification time of its
 * machine.json as identity: any difference replaces the kept set and counts as a change, while a
 * failed stat leaves it alone.
 */
#include "sim/machine_stamp.h"

#include "sim/live_state.h"

namespace vorn::sim {

std::optional<bool> MachineStamp::changed() {
  const std::string root = sim_root().string();
  struct stat status {};
  if (::stat((root + "/machine.json").c_str(), &status) != 0) return std::nullopt;
  if (root_ == root && device_ == status.st_dev && inode_ == status.st_ino &&
      size_ == status.st_size && modified_.tv_sec == status.st_mtim.tv_sec &&
      modified_.tv_nsec == status.st_mtim.tv_nsec)
    return false;
  root_ = root;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  size_ = status.st_size;
  modified_ = status.st_mtim;
  return true;
}

}  // namespace vorn::sim
