/*
 * Implements NamedEvent on a Win32 event object. Creating or opening wraps the raw handle in an
 * EventHandle, which signal and wait then use. The kernel keeps the signalled state, so none is
 * tracked here.
 */
#include <windows.h>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"

namespace vorn::platform {

struct EventHandle {
  UniqueHandle handle;
};

void EventHandleCloser::operator()(EventHandle* h) const noexcept { delete h; }

std::expected<NamedEvent, SystemError> NamedEvent::create(std::string_view name) {
  auto descriptor = session_object_descriptor();
  if (!descriptor) return std::unexpected(descriptor.error());
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor->native(), FALSE};
  // The two FALSE arguments mean auto-reset and not signalled; Windows ignores both when the name
  // exists and returns that event, which counts as success.
  HANDLE handle = CreateEventW(&attributes, FALSE, FALSE, to_wide(name).c_str());
  if (handle == nullptr) return std::unexpected(SystemError::last_win32());
  return NamedEvent(new EventHandle{UniqueHandle(handle)});
}

std::expected<std::optional<NamedEvent>, SystemError> NamedEvent::open_for_signal(
    std::string_view name) {
  // This right covers SetEvent but not waiting, so wait() fails on such a handle.
  HANDLE handle = OpenEventW(EVENT_MODIFY_STATE, FALSE, to_wide(name).c_str());
  if (handle == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return std::unexpected(SystemError::win32(error));
  }
  return NamedEvent(new EventHandle{UniqueHandle(handle)});
}

std::expected<void, SystemError> NamedEvent::signal() {
  if (!SetEvent(handle_->handle.get())) return std::unexpected(SystemError::last_win32());
  return {};
}

std::expected<void, SystemError> NamedEvent::wait() {
  // INFINITE rules out a time-out and events are never abandoned, leaving failure as the only
  // other outcome.
  if (WaitForSingleObject(handle_->handle.get(), INFINITE) == WAIT_FAILED)
    return std::unexpected(SystemError::last_win32());
  return {};
}

}  // namespace vorn::platform
