/*
 * Swaps files on Linux with one renameat2 call followed by an fsync of the destination's folder.
 * Both public functions share that path and differ only in the flag that forbids replacing. An
 * injected swap fault is taken before the rename, so both names are then unchanged.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/file_replace.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {
namespace {

// A rename is durable only once the folder that holds both names is flushed too.
std::expected<void, SystemError> flush_folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "a.txt" has an empty parent, which open would reject; it lies in the
  // current folder.
  if (folder.empty()) folder = ".";
  const UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(SystemError::last_win32());
  if (fsync(fd.get()) != 0) return std::unexpected(SystemError::last_win32());
  return {};
}

// rename(2) and renameat2(2) leave `from` in place when they fail.
std::expected<void, SwapFailure> rename_durably(const std::filesystem::path& from,
                                                const std::filesystem::path& to,
                                                unsigned int flags) {
  if (auto fault = take_injected_fault(ReplaceStep::Swap))
    return std::unexpected(SwapFailure{*fault});
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0)
    return std::unexpected(SwapFailure{SystemError::last_win32()});
  // The rename has already happened here, so a failure is reported although `to` holds the new
  // content and nothing is left at `from`.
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
  // The kernel checks for `to` and renames in one step, so no other process can create it in
  // between.
  return rename_durably(from, to, RENAME_NOREPLACE);
}

}  // namespace vorn::platform
