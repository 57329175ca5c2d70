/*
 * Builds the security descriptor for named objects from the current user's SID. make gets the SID
 * as text from cached_user_sid, which asks the process token until it has succeeded once, puts it
 * through session_object_sddl, and has Windows parse the result into a descriptor that the
 * returned object owns.
 */
#include "platform/session_security_win.h"

#include <windows.h>

#include <sddl.h>

#include <mutex>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/win_text.h"

namespace vorn::platform {

namespace {

// The string form of the SID of the user this process runs as.
std::expected<std::wstring, SystemError> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return std::unexpected(SystemError::last_win32());
  DWORD size = 0;
  // A SID varies in length, so this call with no buffer only asks for the size, and its failure is
  // expected.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size == 0 ? 1 : size);
  const BOOL ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  // Read before CloseHandle, which may overwrite it.
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!ok) return std::unexpected(SystemError::win32(error));
  wchar_t* text = nullptr;
  // The SID pointer leads into buffer, which must live until the conversion is done.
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
  // Held during the lookup as well, so threads that arrive together wait for one result.
  std::lock_guard lock(mutex);
  if (sid.empty()) {
    auto found = current_user_sid();
    if (!found) return found;
    sid = std::move(*found);
  }
  return sid;
}

}  // namespace

std::expected<SessionObjectDescriptor, SystemError> SessionObjectDescriptor::make() {
  auto sid = cached_user_sid();
  if (!sid) return std::unexpected(sid.error());
  const std::wstring sddl = to_wide(session_object_sddl(from_wide(*sid)));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return std::unexpected(SystemError::last_win32());
  // The conversion allocated the descriptor; from here the object's destructor frees it with
  // LocalFree.
  return SessionObjectDescriptor(descriptor);
}

}  // namespace vorn::platform
