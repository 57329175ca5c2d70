#include <windows.h>

#include <sddl.h>

#include "platform/named_mutex.h"
#include "platform/user_security.h"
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

// The security descriptor of session_object_sddl for the current user, allocated by LocalAlloc.
std::expected<PSECURITY_DESCRIPTOR, SystemError> session_object_descriptor() {
  auto sid = current_user_sid();
  if (!sid) return std::unexpected(sid.error().error);
  const std::wstring sddl = to_wide(session_object_sddl(*sid));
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
