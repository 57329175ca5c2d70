// A named section is a file in the session's objects folder, mapped shared. Every open handle
// holds a shared flock on it, so the section is alive exactly while some handle exists: a file
// on which an exclusive flock can be taken has no holder and counts as absent (a killed holder
// leaves such a file behind; the next create starts it afresh). The folder lock makes the
// liveness test and the step that follows it one operation across processes; a handle that is
// not the last one closes without it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/named_section.h"
#include "platform/session_dir_posix.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {

struct NamedSection::Handle {
  UniqueFd fd;
  std::string dir;
  std::string path;
  // The file as it was when the handle came: its size stays while any handle holds it.
  struct stat file;
  ~Handle();
};

namespace {

bool lock_file(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Holds an exclusive flock on the session's object folder while a section is created, opened or
// closed as the last handle. The lock goes with the descriptor.
std::expected<UniqueFd, SystemError> lock_folder(UniqueFd fd) {
  if (!lock_file(fd.get(), LOCK_EX)) return std::unexpected(SystemError::last_os());
  return fd;
}

std::expected<UniqueFd, SystemError> lock_folder(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(SystemError::last_os());
  return lock_folder(std::move(fd));
}

// True when no other handle holds the file (our own lock, if any, is converted to exclusive).
bool unheld(int fd) { return lock_file(fd, LOCK_EX | LOCK_NB); }

// The session's object folder, opened and locked, and the section's file in it.
struct Location {
  std::string dir;
  UniqueFd folder;
  std::string file_name;
  std::string path() const { return dir + "/" + file_name; }
};

std::expected<Location, SystemError> locate_locked(std::string_view name) {
  auto dir = open_session_object_dir();
  if (!dir) return std::unexpected(dir.error());
  auto folder = lock_folder(std::move(dir->fd));
  if (!folder) return std::unexpected(folder.error());
  return Location{std::move(dir->path), std::move(*folder),
                  session_object_file_name(name) + ".section"};
}

// The file, unless someone else planted it: it would let them read or change what we share.
std::expected<struct stat, SystemError> ours(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::unexpected(SystemError::last_os());
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid())
    return std::unexpected(SystemError::os(EPERM));
  return info;
}

// Read-only views stay mapped after their last user lets go, one file's at a time, until a view
// of another file is mapped: a reader that maps the same section again and again (the display
// enumeration reads the driver's identities for every virtual display) then pays for no mmap,
// munmap and page fault. It is still the file's shared memory, so every write shows at once. A
// kept mapping holds its file, so no other file can have its device and inode number meanwhile.
class ReadViews {
 public:
  std::expected<std::byte*, SystemError> acquire(int fd, const struct stat& file,
                                                 std::size_t size) {
    std::lock_guard lock(mutex_);
    for (View& view : views_) {
      if (view.device == file.st_dev && view.inode == file.st_ino && view.size == size) {
        ++view.users;
        return view.data;
      }
    }
    void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return std::unexpected(SystemError::last_os());
    std::erase_if(views_, [](const View& view) {
      if (view.users == 0) munmap(view.data, view.size);
      return view.users == 0;
    });
    views_.push_back({file.st_dev, file.st_ino, size, static_cast<std::byte*>(data), 1});
    return static_cast<std::byte*>(data);
  }

  // False when `data` is no view of this cache.
  bool release(const std::byte* data) {
    std::lock_guard lock(mutex_);
    for (View& view : views_) {
      if (view.data != data) continue;
      --view.users;
      return true;
    }
    return false;
  }

 private:
  struct View {
    dev_t device;
    ino_t inode;
    std::size_t size;
    std::byte* data;
    int users;
  };
  std::mutex mutex_;
  std::vector<View> views_;
};

// Never destroyed: a view kept by a static object of its own may go after it at exit.
ReadViews& read_views() {
  static ReadViews* const views = new ReadViews;
  return *views;
}

bool names_file(const std::string& path, int fd) {
  struct stat named {};
  struct stat held {};
  return ::stat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

NamedSection::Handle::~Handle() {
  // A handle that is not the last one only lets go, without the folder lock: the section lives
  // on in the others.
  if (!unheld(fd.get())) return;
  // The last holder removes the file under the folder lock, so that no opener slips in between.
  // It waits for that lock holding a shared one only: an opener holding the folder may be
  // waiting for its own shared lock, which an exclusive one would keep from it for ever.
  if (!lock_file(fd.get(), LOCK_SH)) return;
  if (auto lock = lock_folder(dir)) {
    // Another handle may have come meanwhile. The path is checked too: a lock conversion need
    // not be atomic, so an opener may have seen the file unheld and removed it, and a creator
    // put a new one in its place.
    if (unheld(fd.get()) && names_file(path, fd.get())) unlink(path.c_str());
  }
}

std::expected<CreatedSection, SystemError> NamedSection::create(std::string_view name,
                                                                std::size_t size,
                                                                const SecurityDescriptor&) {
  auto where = locate_locked(name);
  if (!where) return std::unexpected(where.error());
  UniqueFd file(::openat(where->folder.get(), where->file_name.c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return std::unexpected(SystemError::last_os());
  auto info = ours(file.get());
  if (!info) return std::unexpected(info.error());
  const bool existed = !unheld(file.get());
  if (!existed) {
    // A fresh section, or the remains of one whose holders are gone: start from zeros.
    if (ftruncate(file.get(), 0) != 0 || ftruncate(file.get(), static_cast<off_t>(size)) != 0 ||
        fchmod(file.get(), 0600) != 0)
      return std::unexpected(SystemError::last_os());
    info->st_size = static_cast<off_t>(size);
  }
  if (!lock_file(file.get(), LOCK_SH)) return std::unexpected(SystemError::last_os());
  std::unique_ptr<Handle> handle(new Handle{std::move(file), where->dir, where->path(), *info});
  return CreatedSection{NamedSection(std::move(handle)), existed};
}

std::expected<std::optional<NamedSection>, SystemError> NamedSection::open(std::string_view name,
                                                                           SectionAccess access) {
  auto where = locate_locked(name);
  if (!where) return std::unexpected(where.error());
  const int mode = access == SectionAccess::Read ? O_RDONLY : O_RDWR;
  UniqueFd file(
      ::openat(where->folder.get(), where->file_name.c_str(), mode | O_CLOEXEC | O_NOFOLLOW));
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(SystemError::last_os());
  }
  auto info = ours(file.get());
  if (!info) return std::unexpected(info.error());
  if (unheld(file.get())) {
    unlinkat(where->folder.get(), where->file_name.c_str(), 0);
    return std::nullopt;
  }
  if (!lock_file(file.get(), LOCK_SH)) return std::unexpected(SystemError::last_os());
  return NamedSection(
      std::unique_ptr<Handle>(new Handle{std::move(file), where->dir, where->path(), *info}));
}

std::expected<SectionView, SystemError> NamedSection::map(SectionAccess access,
                                                          std::size_t size) const {
  // Mapping past the end would fault on access instead of failing here.
  if (static_cast<std::size_t>(handle_->file.st_size) < size)
    return std::unexpected(SystemError::os(EINVAL));
  if (access == SectionAccess::Read) {
    auto data = read_views().acquire(handle_->fd.get(), handle_->file, size);
    if (!data) return std::unexpected(data.error());
    return SectionView(*data, size);
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle_->fd.get(), 0);
  if (data == MAP_FAILED) return std::unexpected(SystemError::last_os());
  return SectionView(static_cast<std::byte*>(data), size);
}

SectionView::SectionView(SectionView&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
}

SectionView::~SectionView() {
  if (data_ != nullptr && !read_views().release(data_)) munmap(data_, size_);
}

NamedSection::NamedSection(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NamedSection::NamedSection(NamedSection&&) noexcept = default;
NamedSection& NamedSection::operator=(NamedSection&&) noexcept = default;
NamedSection::~NamedSection() = default;

}  // namespace vorn::platform
