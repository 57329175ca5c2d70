#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file_replace.h"

namespace vorn::platform {

struct NewFileHandle {
  HANDLE handle;
};

void NewFileHandleCloser::operator()(NewFileHandle* h) const noexcept {
  CloseHandle(h->handle);
  delete h;
}

namespace {

// The failed call of a swap: the injected fault in place of the first system call, else the
// thread's last error.
SystemError swap_error(std::optional<SystemError>& fault) {
  if (fault) return *std::exchange(fault, std::nullopt);
  return SystemError::last_win32();
}

}  // namespace

std::expected<NewFile, SystemError> NewFile::create_exclusive(const std::filesystem::path& path) {
  if (auto fault = take_injected_fault(ReplaceStep::Create)) return std::unexpected(*fault);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  return NewFile(new NewFileHandle{handle});
}

std::expected<void, SystemError> NewFile::write_all(std::string_view bytes) {
  if (auto fault = take_injected_fault(ReplaceStep::Write)) return std::unexpected(*fault);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_->handle, bytes.data(), chunk, &written, nullptr))
      return std::unexpected(SystemError::last_os());
    bytes.remove_prefix(written);
  }
  return {};
}

std::expected<void, SystemError> NewFile::flush_to_disk() {
  if (auto fault = take_injected_fault(ReplaceStep::Flush)) return std::unexpected(*fault);
  if (!FlushFileBuffers(handle_->handle)) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<std::string, SystemError> read_whole_file(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      const SystemError error = SystemError::last_os();
      CloseHandle(handle);
      return std::unexpected(error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(handle);
  return bytes;
}

bool is_already_exists(const SystemError& error) {
  return error.code() == ERROR_FILE_EXISTS || error.code() == ERROR_ALREADY_EXISTS;
}

std::expected<void, SwapFailure> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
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

std::expected<void, SwapFailure> move_file_new(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  if (auto fault = take_injected_fault(ReplaceStep::Swap))
    return std::unexpected(SwapFailure{*fault});
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
    return std::unexpected(SwapFailure{SystemError::last_win32()});
  return {};
}

}  // namespace vorn::platform
