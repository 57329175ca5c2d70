#include "driver/portable_event.h"

#include <condition_variable>
#include <mutex>

namespace vorn::driver {
namespace {

// One lock for every event keeps a wait on two events simple; the hosts have few of them.
std::mutex& events_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::condition_variable& events_changed() {
  static std::condition_variable cv;
  return cv;
}

}  // namespace

void PortableEvent::set() {
  {
    std::lock_guard lock(events_mutex());
    signalled_ = true;
  }
  events_changed().notify_all();
}

bool PortableEvent::is_signalled() {
  std::lock_guard lock(events_mutex());
  return take();
}

bool PortableEvent::take() {
  if (!signalled_) return false;
  if (!manual_reset_) signalled_ = false;
  return true;
}

int PortableEvent::wait_for_either(PortableEvent& first, PortableEvent& second) {
  std::unique_lock lock(events_mutex());
  int which = -1;
  events_changed().wait(lock, [&] {
    if (first.take())
      which = 0;
    else if (second.take())
      which = 1;
    return which >= 0;
  });
  return which;
}

}  // namespace vorn::driver
