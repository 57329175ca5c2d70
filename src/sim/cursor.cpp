#include "sim/cursor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/unique_fd_posix.h"
#include "sim/live_state.h"
#include "sim/machine_stamp.h"
#include "sim/monitors.h"

namespace vorn::sim {
namespace {

using platform::SystemError;

constexpr const char* kStateFile = "cursor.state";

// A seqlock: writers (serialised by the file's flock and the process mutex) make the sequence
// odd while they change the fields, readers retry until they see one even sequence around them.
struct SharedCursor {
  std::atomic<std::uint32_t> sequence;
  std::atomic<std::int32_t> x, y, clipped, left, top, right, bottom;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

struct State {
  CursorPoint position;
  bool clipped = false;
  Rect clip;
};

struct Mapping {
  std::string root;
  int fd = -1;
  SharedCursor* shared = nullptr;
};

std::mutex& process_mutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

// The root's map, made on first use and again when VORN_SIM_ROOT names another root. A zero
// file is a free cursor at the origin.
std::expected<Mapping, SystemError> mapping() {
  static Mapping* const current = new Mapping;
  std::lock_guard lock(process_mutex());
  std::string storage;
  const std::string_view root_text = sim_root_text(storage);
  if (current->shared != nullptr && current->root == root_text) return *current;
  const std::string root(root_text);
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  platform::UniqueFd fd(
      ::open((root + "/" + kStateFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(SystemError::last_os());
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 ||
      (status.st_size < static_cast<off_t>(sizeof(SharedCursor)) &&
       ::ftruncate(fd.get(), sizeof(SharedCursor)) != 0))
    return std::unexpected(SystemError::last_os());
  void* memory =
      ::mmap(nullptr, sizeof(SharedCursor), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) return std::unexpected(SystemError::last_os());
  if (current->shared != nullptr) {
    ::munmap(current->shared, sizeof(SharedCursor));
    ::close(current->fd);
  }
  // The map of the process's current root keeps its descriptor until the root changes.
  *current = {root, fd.release(), static_cast<SharedCursor*>(memory)};
  return *current;
}

// A writer that died between its two steps leaves the sequence odd. Whoever holds the writer
// lock knows that no writer is active and evens it.
void repair_if_torn(SharedCursor& shared) {
  if (shared.sequence.load(std::memory_order_acquire) % 2 != 0)
    shared.sequence.fetch_add(1, std::memory_order_acq_rel);
}

// The data are read with acquire and written with release, so that the second read of the
// sequence cannot pass them and the odd mark is seen before them: the same order as fences give,
// in a form the thread sanitizer checks.
State read_state(const Mapping& map) {
  const SharedCursor& shared = *map.shared;
  for (int spins = 0;; ++spins) {
    const std::uint32_t before = shared.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) {
      // A write takes microseconds; a sequence odd for this long may be a dead writer's.
      if (spins > 100000) {
        std::lock_guard lock(process_mutex());
        if (::flock(map.fd, LOCK_EX) == 0) {
          repair_if_torn(*map.shared);
          ::flock(map.fd, LOCK_UN);
        }
        spins = 0;
      }
      continue;
    }
    State state{
        {shared.x.load(std::memory_order_acquire), shared.y.load(std::memory_order_acquire)},
        shared.clipped.load(std::memory_order_acquire) != 0,
        {shared.left.load(std::memory_order_acquire), shared.top.load(std::memory_order_acquire),
         shared.right.load(std::memory_order_acquire),
         shared.bottom.load(std::memory_order_acquire)}};
    if (shared.sequence.load(std::memory_order_relaxed) == before) return state;
  }
}

void write_state(SharedCursor& shared, const State& state) {
  shared.sequence.fetch_add(1, std::memory_order_acq_rel);
  shared.x.store(state.position.x, std::memory_order_release);
  shared.y.store(state.position.y, std::memory_order_release);
  shared.clipped.store(state.clipped ? 1 : 0, std::memory_order_release);
  shared.left.store(state.clip.left, std::memory_order_release);
  shared.top.store(state.clip.top, std::memory_order_release);
  shared.right.store(state.clip.right, std::memory_order_release);
  shared.bottom.store(state.clip.bottom, std::memory_order_release);
  shared.sequence.fetch_add(1, std::memory_order_release);
}

// The virtual screen, read from the machine again only when machine.json changed, so placing
// the cursor costs a stat and not a parse.
Rect virtual_screen() {
  static std::mutex mutex;
  static MachineStamp* const stamp = new MachineStamp;
  static Rect* const seen = new Rect;
  std::lock_guard lock(mutex);
  const std::optional<bool> changed = stamp->changed();
  if (changed && !*changed) return *seen;
  const std::int32_t left = get_system_metrics(win32::kSmXVirtualScreen);
  const std::int32_t top = get_system_metrics(win32::kSmYVirtualScreen);
  const Rect screen{left, top, left + std::max(get_system_metrics(win32::kSmCxVirtualScreen), 1),
                    top + std::max(get_system_metrics(win32::kSmCyVirtualScreen), 1)};
  if (changed) *seen = screen;
  return screen;
}

CursorPoint clamp(CursorPoint point, const Rect& rect) {
  return {std::clamp(point.x, rect.left, std::max(rect.left, rect.right - 1)),
          std::clamp(point.y, rect.top, std::max(rect.top, rect.bottom - 1))};
}

// The clip in force: a stored clip cut to today's virtual screen, else the whole screen.
Rect effective_clip(const State& state, const Rect& screen) {
  if (!state.clipped) return screen;
  const Rect cut{std::max(state.clip.left, screen.left), std::max(state.clip.top, screen.top),
                 std::min(state.clip.right, screen.right),
                 std::min(state.clip.bottom, screen.bottom)};
  if (cut.left < cut.right && cut.top < cut.bottom) return cut;
  // Nothing of the clip is on the screen: the cursor is held at the screen point nearest to it.
  const CursorPoint corner = clamp({state.clip.left, state.clip.top}, screen);
  return {corner.x, corner.y, corner.x + 1, corner.y + 1};
}

// One change of the shared state under the root's writer lock.
template <typename Change>
std::expected<void, SystemError> change_state(Change change) {
  auto map = mapping();
  if (!map) return std::unexpected(map.error());
  const Rect screen = virtual_screen();
  std::lock_guard lock(process_mutex());
  if (::flock(map->fd, LOCK_EX) != 0) return std::unexpected(SystemError::last_os());
  repair_if_torn(*map->shared);
  State state = read_state(*map);
  change(state, screen);
  state.position = clamp(state.position, effective_clip(state, screen));
  write_state(*map->shared, state);
  ::flock(map->fd, LOCK_UN);
  return {};
}

}  // namespace

std::expected<CursorPoint, SystemError> get_cursor_pos() {
  auto map = mapping();
  if (!map) return std::unexpected(map.error());
  return read_state(*map).position;
}

std::expected<void, SystemError> set_cursor_pos(std::int32_t x, std::int32_t y) {
  return change_state([&](State& state, const Rect&) { state.position = {x, y}; });
}

std::expected<void, SystemError> clip_cursor(std::optional<Rect> clip) {
  return change_state([&](State& state, const Rect& screen) {
    state.clipped = clip.has_value();
    state.clip = clip.value_or(Rect{});
    if (state.clipped) state.clip = effective_clip(state, screen);
  });
}

std::expected<Rect, SystemError> get_clip_cursor() {
  auto map = mapping();
  if (!map) return std::unexpected(map.error());
  return effective_clip(read_state(*map), virtual_screen());
}

}  // namespace vorn::sim
