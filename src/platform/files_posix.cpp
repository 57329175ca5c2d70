/*
 * Implements the file layer on POSIX descriptors. A File owns a FileHandle, which owns the
 * descriptor, and reads, writes and size queries go through that descriptor rather than the path,
 * so they keep working after a rename or removal. The handle also remembers the file's device and
 * inode, which size_if_named_by compares with what a path names now. Failures are returned as
 * errors built from errno, so errno is read before another call can change it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/utf.h"
#include "platform/files.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {

// Inode numbers are unique only within one device, so both values are needed to tell files apart.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

struct FileHandle {
  UniqueFd fd;
  // Fixed while the file is open; open_append learns it from its own check.
  mutable std::optional<FileIdentity> identity{};
};

// Defined here, where FileHandle is complete, so that delete runs the destructor of its
// descriptor.
void FileHandleCloser::operator()(FileHandle* h) const noexcept { delete h; }

std::expected<File, SystemError> File::open_append(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO planted at the path must not hold the writer until a reader comes.
  const int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    // O_NOFOLLOW gives ELOOP for a symbolic link at the path; O_NONBLOCK gives ENXIO for a FIFO
    // that no reader has open. Both mean "not a plain file" and get the same refusal as the checks
    // below.
    if (errno == ELOOP || errno == ENXIO) return std::unexpected(linked_file_refusal(path));
    return std::unexpected(SystemError::last_os());
  }
  // The File takes ownership before the checks, so each early return below closes the descriptor.
  File file(new FileHandle{UniqueFd(fd)});
  struct stat info {};
  // Looks at the open descriptor, not the path, so the file checked is the one that will be
  // written even if the name changes meanwhile.
  if (fstat(fd, &info) != 0) return std::unexpected(SystemError::last_os());
  // A FIFO with a reader opens without an error and is caught here. The link count must be exactly
  // 1: 2 means a second hard link, 0 that the file was deleted since the open.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1)
    return std::unexpected(linked_file_refusal(path));
  file.handle_->identity = FileIdentity{info.st_dev, info.st_ino};
  // O_NONBLOCK was needed only for the open. The other status flags are read and put back, so
  // O_APPEND survives.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(SystemError::last_os());
  return file;
}

std::expected<File, SystemError> File::create_new(const std::filesystem::path& path) {
  // O_EXCL makes the check and the creation one step; an existing name gives EEXIST, which
  // is_already_exists recognises.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  return File(new FileHandle{UniqueFd(fd)});
}

std::expected<std::optional<File>, SystemError> File::open_read(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT is the empty result; a file that exists but cannot be opened is an error.
    if (errno == ENOENT) return std::optional<File>();
    return std::unexpected(SystemError::last_os());
  }
  return std::optional<File>(File(new FileHandle{UniqueFd(fd)}));
}

std::expected<std::uint64_t, SystemError> File::size() const {
  struct stat info {};
  if (fstat(handle_->fd.get(), &info) != 0) return std::unexpected(SystemError::last_os());
  return static_cast<std::uint64_t>(info.st_size);
}

// Repeats until nothing is left, since write may take only part: of 10 bytes it may accept 4, and
// the next pass sends the other 6. On an error, the bytes already accepted stay in the file.
std::expected<void, SystemError> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_->fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError::last_os());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Retries only when a signal interrupts the call. A short read is returned as it is, so a caller
// that wants the whole file reads on until 0.
std::expected<std::size_t, SystemError> File::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(handle_->fd.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(SystemError::last_os());
  }
}

std::expected<void, SystemError> File::flush_to_disk() {
  if (fsync(handle_->fd.get()) != 0) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> File::truncate(std::uint64_t size) {
  // ftruncate needs only a writable descriptor, so the append handle serves; with O_APPEND the
  // next write lands at the new end.
  if (ftruncate(handle_->fd.get(), static_cast<off_t>(size)) != 0)
    return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<std::optional<std::uint64_t>, SystemError> File::size_if_named_by(
    const std::filesystem::path& path) const {
  // Filled on the first call for a handle that open_append did not make; later calls skip the
  // fstat. The field is mutable because this method is const.
  if (!handle_->identity) {
    struct stat open {};
    if (fstat(handle_->fd.get(), &open) != 0) return std::unexpected(SystemError::last_os());
    handle_->identity = FileIdentity{open.st_dev, open.st_ino};
  }
  // Not the times: a look at them makes the file's next write take a fine-grained time stamp
  // (multigrain time stamps), which costs every append an inode update in the journal.
  constexpr unsigned kWanted = STATX_INO | STATX_SIZE;
  struct statx named {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &named) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(SystemError::last_os());
  }
  // Without them the file cannot be told apart: "not named" only costs the caller a new open.
  if ((named.stx_mask & kWanted) != kWanted) return std::nullopt;
  // statx reports the device in two halves, which makedev joins into the dev_t form that fstat
  // gave.
  if (makedev(named.stx_dev_major, named.stx_dev_minor) != handle_->identity->device ||
      named.stx_ino != handle_->identity->inode)
    return std::nullopt;
  return static_cast<std::uint64_t>(named.stx_size);  // the same inode: this file's size
}

// Unlink and rename change names only; an open descriptor keeps its inode, so it blocks neither.
bool open_files_block_replacing() { return false; }

bool file_exists(const std::filesystem::path& path) {
  struct stat info {};
  // Follows links, so a link whose target is missing counts as not existing, and a folder counts
  // as existing.
  return stat(path.c_str(), &info) == 0;
}

std::expected<void, SystemError> delete_file(const std::filesystem::path& path) {
  if (unlink(path.c_str()) != 0) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> create_one_folder(const std::filesystem::path& path) {
  // The process umask removes bits from 0777: with 022 the folder gets 0755.
  if (mkdir(path.c_str(), 0777) != 0) return std::unexpected(SystemError::last_os());
  return {};
}

bool folder_exists(const std::filesystem::path& path) {
  struct stat info {};
  // Follows links, so create_folders accepts a link to a folder as the folder itself.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::expected<bool, SystemError> is_link(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the link rather than its target; stat would never report S_ISLNK.
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(SystemError::last_os());
  }
  return S_ISLNK(info.st_mode);
}

bool is_not_found(const SystemError& error) { return error.code() == ENOENT; }

bool is_already_exists(const SystemError& error) { return error.code() == EEXIST; }

std::expected<FolderListing, SystemError> list_folder(const std::filesystem::path& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(SystemError::last_os());
  FolderListing listing;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call is what tells the two apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) listing.entry_errors.push_back(SystemError::last_os());
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Resolved against the open folder, so the listing is unaffected if the folder's path is
    // renamed. An entry deleted since readdir lands in entry_errors and the loop goes on.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      listing.entry_errors.push_back(SystemError::last_os());
      continue;
    }
    const FolderEntry::Kind kind = S_ISLNK(info.st_mode)   ? FolderEntry::Kind::Link
                                   : S_ISDIR(info.st_mode) ? FolderEntry::Kind::Folder
                                   : S_ISREG(info.st_mode) ? FolderEntry::Kind::File
                                                           : FolderEntry::Kind::Other;
    // Seconds and nanoseconds are joined into milliseconds: 5 s and 250,000,000 ns give 5000 + 250
    // = 5250.
    const std::int64_t ms =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    listing.entries.push_back({name, core::is_valid_utf8(name), kind, ms});
  }
  closedir(dir);
  return listing;
}

}  // namespace vorn::platform
