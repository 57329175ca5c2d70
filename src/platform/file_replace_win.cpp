#include <windows.h>

#include <string>
#include <utility>

#include "platform/file_replace.h"

namespace vorn::platform {
namespace {

// The failed call of a swap: the injected fault in place of the first system call, else the
// thread's last error.
SystemError swap_error(std::optional<SystemError>& fault) {
  if (fault) return *std::exchange(fault, std::nullopt);
  return SystemError::last_win32();
}

// ReplaceFileW refuses a bare relative name ("Directory name invalid"), so both names are made
// absolute first; a path GetFullPathNameW cannot take stays as given.
std::wstring full_path(const std::filesystem::path& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path.native();
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path.native();
  full.resize(length);
  return full;
}

}  // namespace

std::expected<void, SwapFailure> replace_file(const std::filesystem::path& from_path,
                                              const std::filesystem::path& to_path) {
  const std::filesystem::path from = full_path(from_path);
  const std::filesystem::path to = full_path(to_path);
  std::optional<SystemError> fault = take_injected_fault(ReplaceStep::Swap);
  constexpr DWORD kMoveReplacing = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &info)) {
    if (!fault && MoveFileExW(from.c_str(), to.c_str(), kMoveReplacing)) return {};
    return std::unexpected(SwapFailure{swap_error(fault)});
  }
  if (!fault &&
      ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr))
    return {};
  const SystemError error = swap_error(fault);
  // These two codes can come after the destination was already moved aside, so the new content
  // may exist only in `from`: finish the swap with a move, and keep `from` if that fails too.
  if (error.code() != ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
      error.code() != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
    return std::unexpected(SwapFailure{error});
  if (!MoveFileExW(from.c_str(), to.c_str(), kMoveReplacing))
    return std::unexpected(SwapFailure{SystemError::last_win32(), true});
  return {};
}

std::expected<void, SwapFailure> move_file_new(const std::filesystem::path& from_path,
                                               const std::filesystem::path& to_path) {
  const std::filesystem::path from = full_path(from_path);
  const std::filesystem::path to = full_path(to_path);
  if (auto fault = take_injected_fault(ReplaceStep::Swap))
    return std::unexpected(SwapFailure{*fault});
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
    return std::unexpected(SwapFailure{SystemError::last_win32()});
  return {};
}

}  // namespace vorn::platform
