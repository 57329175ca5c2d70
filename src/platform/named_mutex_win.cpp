/*
 * Wraps Win32 mutexes that processes share by name. Both creating paths go through create_mutex,
 * which applies the session's security descriptor and reports whether the name existed:
 * create_or_open ignores that answer, while create_owned hands out a guard only for a mutex it
 * brought into being. Holding a handle is not owning the mutex; ownership comes from creation or
 * wait_for_mutex and ends with release_mutex.
 */
#include <windows.h>

#include "platform/named_mutex.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"

namespace vorn::platform {

struct MutexHandle {
  UniqueHandle handle;
};

void MutexHandleCloser::operator()(MutexHandle* h) const noexcept { delete h; }

// Has to run on the thread that owns the mutex, since Windows ties ownership to a thread; a
// failure is dropped.
void release_mutex(MutexHandle& h) noexcept { ReleaseMutex(h.handle.get()); }

namespace {

// Waiting needs SYNCHRONIZE, releasing MUTEX_MODIFY_STATE; an existing mutex is opened with
// just these rights. Returns the handle and whether the mutex existed before.
std::expected<std::pair<HANDLE, bool>, SystemError> create_mutex(std::string_view name,
                                                                 DWORD flags) {
  auto descriptor = session_object_descriptor();
  if (!descriptor) return std::unexpected(descriptor.error());
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor->native(), FALSE};
  HANDLE handle =
      CreateMutexExW(&attributes, to_wide(name).c_str(), flags, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  // Read on success too: a valid handle with ERROR_ALREADY_EXISTS means the mutex was opened, not
  // created.
  const DWORD error = GetLastError();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return std::unexpected(SystemError::win32(error));
  return std::pair{handle, error == ERROR_ALREADY_EXISTS};
}

}  // namespace

std::expected<NamedMutex, SystemError> NamedMutex::create_or_open(std::string_view name) {
  auto created = create_mutex(name, 0);
  if (!created) return std::unexpected(created.error());
  return NamedMutex(MutexHandlePtr(new MutexHandle{UniqueHandle(created->first)}));
}

std::expected<std::optional<NamedMutexGuard>, SystemError> NamedMutex::create_owned(
    std::string_view name) {
  auto created = create_mutex(name, CREATE_MUTEX_INITIAL_OWNER);
  if (!created) return std::unexpected(created.error());
  // An existing mutex is not taken, whatever the flag asked for.
  MutexHandlePtr handle(new MutexHandle{UniqueHandle(created->first)});
  // Returning here closes the handle again; a guard would stand for an ownership this thread does
  // not have.
  if (created->second) return std::nullopt;
  return NamedMutexGuard(std::move(handle));
}

std::expected<bool, SystemError> NamedMutex::exists(std::string_view name) {
  const UniqueHandle handle(OpenMutexW(SYNCHRONIZE, FALSE, to_wide(name).c_str()));
  if (!handle) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return false;
    return std::unexpected(SystemError::win32(error));
  }
  return true;
}

std::expected<void, MutexWaitFailure> wait_for_mutex(MutexHandle& h) {
  const DWORD result = WaitForSingleObject(h.handle.get(), INFINITE);
  // WAIT_ABANDONED means the last owner's thread ended without releasing. The wait has still
  // passed ownership on, so it counts as success.
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return {};
  if (result == WAIT_FAILED) return std::unexpected(MutexWaitFailure{SystemError::last_win32()});
  return std::unexpected(MutexWaitFailure{static_cast<std::uint32_t>(result)});
}

}  // namespace vorn::platform
