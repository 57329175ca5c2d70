#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_replace.h"

namespace vorn::platform {

struct NewFileHandle {
  int fd;
};

void NewFileHandleCloser::operator()(NewFileHandle* h) const noexcept {
  ::close(h->fd);
  delete h;
}

namespace {

// A rename is durable only once the folder that holds both names is flushed too.
std::expected<void, SystemError> flush_folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(SystemError::last_win32());
  const bool flushed = fsync(fd) == 0;
  const SystemError error = SystemError::last_win32();
  ::close(fd);
  if (!flushed) return std::unexpected(error);
  return {};
}

}  // namespace

std::expected<NewFile, SystemError> NewFile::create_exclusive(const std::filesystem::path& path) {
  if (auto fault = take_injected_fault(ReplaceStep::Create)) return std::unexpected(*fault);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  return NewFile(new NewFileHandle{fd});
}

std::expected<void, SystemError> NewFile::write_all(std::string_view bytes) {
  if (auto fault = take_injected_fault(ReplaceStep::Write)) return std::unexpected(*fault);
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_->fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError::last_os());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, SystemError> NewFile::flush_to_disk() {
  if (auto fault = take_injected_fault(ReplaceStep::Flush)) return std::unexpected(*fault);
  if (fsync(handle_->fd) != 0) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<std::string, SystemError> read_whole_file(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const SystemError error = SystemError::last_os();
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool is_already_exists(const SystemError& error) { return error.code() == EEXIST; }

namespace {

// rename(2) and renameat2(2) leave `from` in place when they fail.
std::expected<void, SwapFailure> rename_durably(const std::filesystem::path& from,
                                                const std::filesystem::path& to,
                                                unsigned int flags) {
  if (auto fault = take_injected_fault(ReplaceStep::Swap))
    return std::unexpected(SwapFailure{*fault});
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0)
    return std::unexpected(SwapFailure{SystemError::last_win32()});
  if (auto flushed = flush_folder_of(to); !flushed)
    return std::unexpected(SwapFailure{flushed.error()});
  return {};
}

}  // namespace

std::expected<void, SwapFailure> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  return rename_durably(from, to, 0);
}

std::expected<void, SwapFailure> move_file_new(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  return rename_durably(from, to, RENAME_NOREPLACE);
}

}  // namespace vorn::platform
