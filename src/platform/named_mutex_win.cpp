#include <windows.h>

#include <sddl.h>

#include <mutex>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/win_text.h"

namespace vorn::platform {

struct MutexHandle {
  HANDLE handle;
};

void MutexHandleCloser::operator()(MutexHandle* h) const noexcept {
  CloseHandle(h->handle);
  delete h;
}

void release_mutex(MutexHandle& h) noexcept { ReleaseMutex(h.handle); }

namespace {

// The string form of the SID of the user this process runs as.
std::expected<std::wstring, SystemError> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return std::unexpected(SystemError::last_win32());
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size == 0 ? 1 : size);
  const BOOL ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!ok) return std::unexpected(SystemError::win32(error));
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return std::unexpected(SystemError::last_win32());
  std::wstring result(text);
  LocalFree(text);
  return result;
}

// The process's user does not change, so its SID is looked up once; a failure is retried.
std::expected<std::wstring, SystemError> cached_user_sid() {
  static std::mutex mutex;
  static std::wstring sid;
  std::lock_guard lock(mutex);
  if (sid.empty()) {
    auto found = current_user_sid();
    if (!found) return found;
    sid = std::move(*found);
  }
  return sid;
}

// The security descriptor of session_object_sddl for the current user, allocated by LocalAlloc.
std::expected<PSECURITY_DESCRIPTOR, SystemError> session_object_descriptor() {
  auto sid = cached_user_sid();
  if (!sid) return std::unexpected(sid.error());
  const std::wstring sddl = to_wide(session_object_sddl(from_wide(*sid)));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return std::unexpected(SystemError::last_win32());
  return descriptor;
}

}  // namespace

std::expected<NamedMutex, SystemError> NamedMutex::create_or_open(std::string_view name) {
  auto descriptor = session_object_descriptor();
  if (!descriptor) return std::unexpected(descriptor.error());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, *descriptor, FALSE};
  // Waiting needs SYNCHRONIZE, releasing MUTEX_MODIFY_STATE; an existing mutex is opened with
  // just these rights.
  HANDLE handle =
      CreateMutexExW(&attributes, to_wide(name).c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  const DWORD error = GetLastError();
  LocalFree(*descriptor);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return std::unexpected(SystemError::win32(error));
  return NamedMutex(MutexHandlePtr(new MutexHandle{handle}));
}

std::expected<NamedMutexGuard, MutexWaitFailure> NamedMutex::acquire() && {
  const DWORD result = WaitForSingleObject(handle_->handle, INFINITE);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
    return NamedMutexGuard(std::move(handle_));
  if (result == WAIT_FAILED) {
    const SystemError error = SystemError::last_win32();
    handle_.reset();
    return std::unexpected(MutexWaitFailure{error});
  }
  handle_.reset();
  return std::unexpected(MutexWaitFailure{static_cast<std::uint32_t>(result)});
}

}  // namespace vorn::platform
