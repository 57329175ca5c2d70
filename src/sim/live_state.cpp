#include "sim/live_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/scoped_resource.h"
#include "platform/unique_fd_posix.h"
#include "sim/machine_json.h"
#include "sim/process_liveness.h"

namespace vorn::sim {
namespace {

constexpr char kMachineFile[] = "machine.json";
constexpr char kLockFile[] = "machine.lock";

std::uint64_t generation_of(int lock_fd) {
  std::uint64_t value = 0;
  if (::pread(lock_fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) return 0;
  return value;
}

SimError os_error(std::string_view what, const std::filesystem::path& path) {
  return {"simulated machine: " + std::string(what) + " " + path.string() +
          " failed: " + std::strerror(errno)};
}

// An flock on the root's lock file, held for the object's lifetime. The process's death
// releases it.
class RootLock {
 public:
  static std::expected<RootLock, SimError> take(const std::filesystem::path& root, int operation) {
    const auto path = root / kLockFile;
    const auto open_lock = [&] {
      return platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    };
    platform::UniqueFd fd = open_lock();
    if (!fd && errno == ENOENT) {  // a new root: made on first use
      std::error_code ignored;
      std::filesystem::create_directories(root, ignored);
      fd = open_lock();
    }
    if (!fd) return std::unexpected(os_error("open", path));
    while (::flock(fd.get(), operation) != 0) {
      if (errno != EINTR) return std::unexpected(os_error("lock", path));
    }
    return RootLock(std::move(fd));
  }

  // The count of stores so far, kept in the lock file's first eight bytes (0 while empty).
  std::uint64_t generation() const { return generation_of(fd_.get()); }
  // Called with the exclusive lock held, before every store.
  void advance_generation() const {
    const std::uint64_t next = generation() + 1;
    (void)::pwrite(fd_.get(), &next, sizeof next, 0);
  }

 private:
  explicit RootLock(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::UniqueFd fd_;
};

std::expected<std::string, SimError> read_file(const std::filesystem::path& path) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error("open", path));
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error("read", path));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Writes a temporary file beside the state and puts it in the state's place. Not flushed to
// disk: the rename alone is atomic for every other process, and a simulated machine need not
// outlive a crash of the real one. The names are exchanged and the old state then removed,
// which is as atomic as renaming over it, because ext4 writes a file's data out before a rename
// that replaces another file: milliseconds a store. A file system that cannot exchange names,
// or a root without a state yet, gets the plain rename.
std::expected<void, SimError> replace_file(const std::filesystem::path& path,
                                           std::string_view text) {
  const auto temporary = path.string() + ".tmp-" + std::to_string(::getpid());
  platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(os_error("create", temporary));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SimError error = os_error("write", temporary);
      fd.reset();
      ::unlink(temporary.c_str());
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  // This close reports a failed write-back, so it is checked.
  if (::close(fd.release()) != 0) {
    SimError error = os_error("flush", temporary);
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary.c_str());
    return {};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    SimError error = os_error("replace", path);
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
}

// What tells one stored state from every other: the generation, which every store advances,
// and the file's identity, size and modification time, which also catch a file written by
// hand. The generation alone would miss those; the file alone a reused inode of equal size
// written within one tick of the file system's clock.
struct Stamp {
  std::uint64_t generation = 0;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stamp_from(std::uint64_t generation, const struct stat& info) {
  return Stamp{
      generation, info.st_dev, info.st_ino, info.st_size,
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Nothing when the file cannot be examined (most often: it does not exist).
std::optional<Stamp> stamp_of(const std::filesystem::path& path, const RootLock& lock) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return stamp_from(lock.generation(), info);
}

struct GenerationMapTraits {
  using Value = std::uint64_t*;
  static Value empty() noexcept { return nullptr; }
  static bool holds(Value word) noexcept { return word != nullptr; }
  static void close(Value word) noexcept { ::munmap(word, sizeof *word); }
};

// The generation as the lock file's shared memory holds it, for a look that costs no system
// call. Only a lock file that holds a generation already is mapped: a shorter one (a root whose
// state was only ever written by hand) is read with pread instead.
class MappedGeneration {
 public:
  MappedGeneration() = default;
  explicit MappedGeneration(int lock_fd) {
    struct stat info {};
    if (::fstat(lock_fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(std::uint64_t)))
      return;
    void* data = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, lock_fd, 0);
    if (data != MAP_FAILED) word_.reset(static_cast<std::uint64_t*>(data));
  }

  // A store may write the word while it is read. A torn value equal to the kept one read some
  // changed byte as it was before, so that store had not yet replaced the file when the file
  // was examined, as with a whole value.
  std::uint64_t read(int lock_fd) const {
    if (!word_) return generation_of(lock_fd);
    return std::atomic_ref<std::uint64_t>(*word_.get()).load();
  }

 private:
  platform::ScopedResource<GenerationMapTraits> word_;
};

// A state as parsed from one file, with the driver hosts its monitors name (each once). With a
// stamp it also holds that file and the root's lock file open, to tell without the lock
// whether the file is still current (StateCache::current). The lock file is open for reading
// the generation only and never locked: an flock belongs to the open file description, which
// every thread would share, so their shared and exclusive locks would not exclude each other.
struct Kept {
  std::string root;
  Stamp stamp;
  std::shared_ptr<const Machine> machine;
  std::vector<std::uint32_t> hosts;
  platform::UniqueFd file;
  platform::UniqueFd lock_file;
  MappedGeneration generation;
};

// Called with the root's lock held; `stamp` is the file's, taken under it.
std::shared_ptr<const Kept> make_kept(const std::filesystem::path& root,
                                      const std::optional<Stamp>& stamp, Machine machine) {
  auto kept = std::make_shared<Kept>();
  kept->root = root.string();
  kept->stamp = stamp.value_or(Stamp{});
  for (const Monitor& monitor : machine.monitors)
    if (monitor.host_pid != 0 &&
        std::ranges::find(kept->hosts, monitor.host_pid) == kept->hosts.end())
      kept->hosts.push_back(monitor.host_pid);
  kept->machine = std::make_shared<const Machine>(std::move(machine));
  if (stamp) {
    platform::UniqueFd file(::open((root / kMachineFile).c_str(), O_RDONLY | O_CLOEXEC));
    platform::UniqueFd lock_file(::open((root / kLockFile).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A file written by hand since the stamp was taken is not the one it describes.
    if (file && lock_file && ::fstat(file.get(), &info) == 0 &&
        stamp_from(stamp->generation, info) == *stamp) {
      kept->file = std::move(file);
      kept->lock_file = std::move(lock_file);
      kept->generation = MappedGeneration(kept->lock_file.get());
    }
  }
  return kept;
}

// The last state this process read or stored, so that an unchanged file is parsed once.
class StateCache {
 public:
  std::shared_ptr<const Kept> find(const std::filesystem::path& root, const Stamp& stamp) {
    std::lock_guard lock(mutex_);
    if (!kept_ || kept_->stamp != stamp || kept_->root != root.native()) return nullptr;
    return kept_;
  }
  void keep(std::shared_ptr<const Kept> kept) {
    std::lock_guard lock(mutex_);
    kept_ = std::move(kept);
  }

  // The kept state when it is still the current one, found without the root's lock and
  // without opening anything; nothing when that cannot be told so (the caller then looks
  // under the lock).
  //
  // Why a match is the current state. A store advances the generation and then puts its new
  // file in machine.json's place, both under the exclusive lock. The file is examined through
  // the descriptor kept open since its stamp was taken, so its inode cannot have gone to
  // another file; the generation is read after that. Equal to the kept one, it says that no
  // later store had advanced it, so none had replaced the file, by the time it was examined.
  // A file replaced by hand (renamed over, or the root removed) is no longer linked, and one
  // rewritten in place changed its size or modification time: each as seen then. So the kept
  // state was machine.json's at that moment, as under the lock. The kept state came from an
  // earlier read or store of this process; a store of another process that had already
  // advanced the generation is seen as a different one.
  std::shared_ptr<const Kept> current(std::string_view root) {
    std::shared_ptr<const Kept> kept;
    {
      std::lock_guard lock(mutex_);
      kept = kept_;
    }
    if (!kept || !kept->file || kept->root != root) return nullptr;
    struct stat info {};
    if (::fstat(kept->file.get(), &info) != 0 || info.st_nlink == 0) return nullptr;
    if (stamp_from(kept->generation.read(kept->lock_file.get()), info) != kept->stamp)
      return nullptr;
    return kept;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const Kept> kept_;
};

StateCache& state_cache() {
  static StateCache cache;
  return cache;
}

std::atomic<std::uint64_t> parses{0};

// A driver host that died without removing its monitors (killed, crashed) leaves them in the
// file; Windows drops a dead host's monitors, so every reader leaves them out and the next
// writer stores the machine without them. A host killed but not yet reaped counts as dead.
// Each host is asked about once on every read, so one that died since is seen at once; the
// kept state is shared as it is while all of them run.
std::shared_ptr<const Machine> without_dead_hosts(const Kept& kept) {
  std::vector<std::uint32_t> dead;
  for (const std::uint32_t host : kept.hosts)
    if (!process_start_time(host)) dead.push_back(host);
  if (dead.empty()) return kept.machine;
  auto machine = std::make_shared<Machine>(*kept.machine);
  remove_monitors(*machine, [&](const Monitor& m) {
    return m.host_pid != 0 && std::ranges::find(dead, m.host_pid) != dead.end();
  });
  return machine;
}

using Snapshot = std::expected<std::shared_ptr<const Machine>, SimError>;

// Called with the root's lock held; `stamp` is the file's, taken under it.
Snapshot load_file(const std::filesystem::path& root, const std::optional<Stamp>& stamp) {
  if (stamp) {
    if (auto kept = state_cache().find(root, *stamp)) return without_dead_hosts(*kept);
  }
  const auto path = root / kMachineFile;
  auto text = read_file(path);
  if (!text) return std::unexpected(text.error());
  parses.fetch_add(1, std::memory_order_relaxed);
  auto machine = machine_from_json(*text);
  if (!machine) return std::unexpected(SimError{path.string() + ": " + machine.error()});
  auto kept = make_kept(root, stamp, std::move(*machine));
  if (stamp) state_cache().keep(kept);
  return without_dead_hosts(*kept);
}

// Called with the root's lock held.
Snapshot load(const std::filesystem::path& root, const RootLock& lock) {
  return load_file(root, stamp_of(root / kMachineFile, lock));
}

// Called with the exclusive lock held.
std::expected<void, SimError> store(const std::filesystem::path& root, const RootLock& lock,
                                    const Machine& machine) {
  const auto path = root / kMachineFile;
  lock.advance_generation();
  if (auto replaced = replace_file(path, machine_to_json(machine)); !replaced) return replaced;
  if (const std::optional<Stamp> stamp = stamp_of(path, lock))
    state_cache().keep(make_kept(root, stamp, machine));
  return {};
}

bool has_machine(const std::filesystem::path& root) {
  std::error_code ignored;
  return std::filesystem::exists(root / kMachineFile, ignored);
}

// Called with the exclusive lock held.
std::expected<void, SimError> ensure_machine(const std::filesystem::path& root,
                                             const RootLock& lock) {
  if (has_machine(root)) return {};
  return store(root, lock, default_machine());
}

}  // namespace

std::string_view sim_root_text(std::string& storage) {
  if (const char* root = std::getenv("VORN_SIM_ROOT"); root != nullptr && *root != '\0')
    return root;
  const auto base = platform::env_var("XDG_RUNTIME_DIR").value_or("/tmp");
  storage = (std::filesystem::path(base) / ("vorn-sim-" + std::to_string(::getuid()))).string();
  return storage;
}

std::filesystem::path sim_root() {
  std::string storage;
  return sim_root_text(storage);
}

std::expected<std::shared_ptr<const Machine>, SimError> read_machine_snapshot() {
  std::string storage;
  const std::string_view root_text = sim_root_text(storage);
  if (auto kept = state_cache().current(root_text)) return without_dead_hosts(*kept);
  const std::filesystem::path root = root_text;
  {
    auto lock = RootLock::take(root, LOCK_SH);
    if (!lock) return std::unexpected(lock.error());
    // One look at the file tells both that it exists and whether the kept state is current.
    if (auto stamp = stamp_of(root / kMachineFile, *lock); stamp || has_machine(root))
      return load_file(root, stamp);
  }
  auto lock = RootLock::take(root, LOCK_EX);
  if (!lock) return std::unexpected(lock.error());
  if (auto made = ensure_machine(root, *lock); !made) return std::unexpected(made.error());
  return load(root, *lock);
}

std::expected<Machine, SimError> read_machine() {
  auto snapshot = read_machine_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error());
  return **snapshot;
}

std::expected<Machine, SimError> modify_machine(const MachineChange& change) {
  const auto root = sim_root();
  auto lock = RootLock::take(root, LOCK_EX);
  if (!lock) return std::unexpected(lock.error());
  if (auto made = ensure_machine(root, *lock); !made) return std::unexpected(made.error());
  auto before = load(root, *lock);
  if (!before) return std::unexpected(before.error());
  Machine machine = **before;
  if (auto changed = change(machine); !changed) return std::unexpected(changed.error());
  if (machine == **before) return machine;  // nothing to store
  if (auto stored = store(root, *lock, machine); !stored) return std::unexpected(stored.error());
  return machine;
}

std::expected<void, SimError> reset_machine(const Machine& machine) {
  const auto root = sim_root();
  auto lock = RootLock::take(root, LOCK_EX);
  if (!lock) return std::unexpected(lock.error());
  return store(root, *lock, machine);
}

std::uint64_t machine_parse_count() { return parses.load(std::memory_order_relaxed); }

std::optional<std::uint32_t> take_call_failure(const Machine& seen, std::string_view call) {
  // Every simulated call asks, and nearly always no failure is set at all.
  constexpr std::string_view kPrefix = "fail.";
  const auto first = seen.knobs.lower_bound(kPrefix);
  if (first == seen.knobs.end() || !first->first.starts_with(kPrefix)) return std::nullopt;
  const std::string code_knob = std::string(kPrefix) + std::string(call);
  const std::string times_knob = code_knob + ".times";
  const auto code = knob(seen, code_knob);
  if (!code) return std::nullopt;
  if (!knob(seen, times_knob)) return static_cast<std::uint32_t>(*code);
  std::optional<std::uint32_t> failure;
  (void)modify_machine([&](Machine& machine) -> std::expected<void, SimError> {
    const auto current = knob(machine, code_knob);  // another process may have taken the last
    if (!current) return {};
    failure = static_cast<std::uint32_t>(*current);
    if (auto times = knob(machine, times_knob)) {
      if (*times <= 1) {
        machine.knobs.erase(code_knob);
        machine.knobs.erase(times_knob);
      } else {
        machine.knobs[times_knob] = *times - 1;
      }
    }
    return {};
  });
  return failure;
}

}  // namespace vorn::sim
