// A named section is a file in the session's objects folder, mapped shared. Every open handle
// holds a shared flock on it, so the section is alive exactly while some handle exists: a file
// on which an exclusive flock can be taken has no holder and counts as absent (a killed holder
// leaves such a file behind; the next create starts it afresh). The folder lock makes the
// liveness test and the step that follows it one operation across processes.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/named_section.h"
#include "platform/session_dir_posix.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {

struct NamedSection::Handle {
  UniqueFd fd;
  std::string dir;
  std::string path;
  ~Handle();
};

namespace {

// Holds an exclusive flock on the session's object folder while a section is created, opened or
// closed.
// The lock goes with the descriptor.
std::expected<UniqueFd, SystemError> lock_folder(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(SystemError::last_os());
  while (flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(SystemError::last_os());
  }
  return fd;
}

bool lock_file(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// True when no other handle holds the file (our own lock, if any, is converted to exclusive).
bool unheld(int fd) { return lock_file(fd, LOCK_EX | LOCK_NB); }

struct Location {
  std::string dir;
  std::string path;
};

std::expected<Location, SystemError> locate(std::string_view name) {
  auto dir = session_object_dir();
  if (!dir) return std::unexpected(dir.error());
  return Location{*dir, *dir + "/" + session_object_file_name(name) + ".section"};
}

// A section file someone else planted would let them read or change what we share.
bool ours(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace

NamedSection::Handle::~Handle() {
  // The last holder removes the file; the folder lock keeps an opener from slipping in between.
  if (auto lock = lock_folder(dir)) {
    if (unheld(fd.get())) unlink(path.c_str());
  }
}

std::expected<CreatedSection, SystemError> NamedSection::create(std::string_view name,
                                                                std::size_t size,
                                                                const SecurityDescriptor&) {
  auto where = locate(name);
  if (!where) return std::unexpected(where.error());
  auto lock = lock_folder(where->dir);
  if (!lock) return std::unexpected(lock.error());
  UniqueFd file(::open(where->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return std::unexpected(SystemError::last_os());
  if (!ours(file.get())) return std::unexpected(SystemError::os(EPERM));
  const bool existed = !unheld(file.get());
  if (!existed) {
    // A fresh section, or the remains of one whose holders are gone: start from zeros.
    if (ftruncate(file.get(), 0) != 0 || ftruncate(file.get(), static_cast<off_t>(size)) != 0 ||
        fchmod(file.get(), 0600) != 0)
      return std::unexpected(SystemError::last_os());
  }
  if (!lock_file(file.get(), LOCK_SH)) return std::unexpected(SystemError::last_os());
  std::unique_ptr<Handle> handle(new Handle{std::move(file), where->dir, where->path});
  return CreatedSection{NamedSection(std::move(handle)), existed};
}

std::expected<std::optional<NamedSection>, SystemError> NamedSection::open(std::string_view name,
                                                                           SectionAccess access) {
  auto where = locate(name);
  if (!where) return std::unexpected(where.error());
  auto lock = lock_folder(where->dir);
  if (!lock) return std::unexpected(lock.error());
  const int mode = access == SectionAccess::Read ? O_RDONLY : O_RDWR;
  UniqueFd file(::open(where->path.c_str(), mode | O_CLOEXEC | O_NOFOLLOW));
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(SystemError::last_os());
  }
  if (!ours(file.get())) return std::unexpected(SystemError::os(EPERM));
  if (unheld(file.get())) {
    unlink(where->path.c_str());
    return std::nullopt;
  }
  if (!lock_file(file.get(), LOCK_SH)) return std::unexpected(SystemError::last_os());
  return NamedSection(
      std::unique_ptr<Handle>(new Handle{std::move(file), where->dir, where->path}));
}

std::expected<SectionView, SystemError> NamedSection::map(SectionAccess access,
                                                          std::size_t size) const {
  struct stat info {};
  if (fstat(handle_->fd.get(), &info) != 0) return std::unexpected(SystemError::last_os());
  // Mapping past the end would fault on access instead of failing here.
  if (static_cast<std::size_t>(info.st_size) < size)
    return std::unexpected(SystemError::os(EINVAL));
  const int protection = access == SectionAccess::Read ? PROT_READ : PROT_READ | PROT_WRITE;
  void* data = mmap(nullptr, size, protection, MAP_SHARED, handle_->fd.get(), 0);
  if (data == MAP_FAILED) return std::unexpected(SystemError::last_os());
  return SectionView(static_cast<std::byte*>(data), size);
}

SectionView::SectionView(SectionView&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
}

SectionView::~SectionView() {
  if (data_ != nullptr) munmap(data_, size_);
}

NamedSection::NamedSection(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NamedSection::NamedSection(NamedSection&&) noexcept = default;
NamedSection& NamedSection::operator=(NamedSection&&) noexcept = default;
NamedSection::~NamedSection() = default;

}  // namespace vorn::platform
