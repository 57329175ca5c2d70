#include "sim/machine_stamp.h"

#include "sim/live_state.h"

namespace vorn::sim {

std::optional<MachineStamp::Look> MachineStamp::look() {
  Look seen{sim_root().string(), {}};
  if (::stat((seen.root + "/machine.json").c_str(), &seen.status) != 0) return std::nullopt;
  return seen;
}

bool MachineStamp::changed(const Look& seen) {
  const struct stat& status = seen.status;
  if (root_ == seen.root && device_ == status.st_dev && inode_ == status.st_ino &&
      size_ == status.st_size && modified_.tv_sec == status.st_mtim.tv_sec &&
      modified_.tv_nsec == status.st_mtim.tv_nsec)
    return false;
  root_ = seen.root;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  size_ = status.st_size;
  modified_ = status.st_mtim;
  return true;
}

std::optional<bool> MachineStamp::changed() {
  const std::optional<Look> seen = look();
  if (!seen) return std::nullopt;
  return changed(*seen);
}

}  // namespace vorn::sim
