/*
 * Looks up the current user's SID through the process token and wraps security descriptors that
 * Windows builds from SDDL. The SID is cached for the process under a mutex, and each descriptor
 * is owned by its Data object. Texts and descriptors that these system calls allocate are released
 * with LocalFree.
 */
#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/unique_handle_win.h"
#include "platform/user_security.h"
#include "platform/win_text.h"

namespace vorn::platform {

struct SecurityDescriptor::Data {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // LocalFree accepts null, so a Data whose conversion failed can be destroyed too.
  ~Data() { LocalFree(descriptor); }
};

namespace {

// Call this directly after the failing call, before anything else can change the thread's last
// error.
UserSidError failed(const char* call) { return UserSidError{call, SystemError::last_win32()}; }

std::expected<std::string, UserSidError> look_up_user_sid() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
    return std::unexpected(failed("OpenProcessToken"));
  UniqueHandle token(opened);
  DWORD size = 0;
  // This first call is expected to fail; it only reports the size needed.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // At least one byte keeps data() usable if no size came back; the second call then reports the
  // error.
  std::vector<unsigned char> buffer(size == 0 ? 1 : size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return std::unexpected(failed("GetTokenInformation"));
  token.reset();

  wchar_t* text = nullptr;
  // User.Sid points into buffer, so buffer must live until the conversion is done.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  if (!ConvertSidToStringSidW(user->User.Sid, &text))
    return std::unexpected(failed("ConvertSidToStringSidW"));
  auto sid = core::utf16_to_utf8_strict(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), wcslen(text)));
  // Freed before the result is checked, so both outcomes release it.
  LocalFree(text);
  if (!sid)
    return std::unexpected(
        UserSidError{"user SID", SystemError::win32(ERROR_NO_UNICODE_TRANSLATION)});
  return *sid;
}

}  // namespace

std::expected<std::string, UserSidError> current_user_sid() {
  static std::mutex mutex;
  static std::string sid;
  // Held during the lookup as well, so threads arriving together do not repeat it.
  std::lock_guard lock(mutex);
  // An empty string means not found yet, which is why a failure leaves the cache untouched.
  if (sid.empty()) {
    auto found = look_up_user_sid();
    if (!found) return found;
    sid = std::move(*found);
  }
  return sid;
}

std::expected<SecurityDescriptor, SystemError> SecurityDescriptor::from_sddl(
    std::string_view sddl) {
  auto data = std::make_unique<Data>();
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(to_wide(sddl).c_str(), SDDL_REVISION_1,
                                                            &data->descriptor, nullptr))
    return std::unexpected(SystemError::last_win32());
  return SecurityDescriptor(std::move(data));
}

std::expected<std::string, SystemError> SecurityDescriptor::to_sddl() const {
  wchar_t* text = nullptr;
  // Only the DACL is requested, so an owner or group given in the original SDDL does not appear in
  // the result.
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          data_->descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return std::unexpected(SystemError::last_win32());
  std::string result = from_wide(text);
  LocalFree(text);
  return result;
}

// The pointer stays owned by this object and is valid only as long as its Data lives.
void* SecurityDescriptor::native() const { return data_->descriptor; }

SecurityDescriptor::SecurityDescriptor(std::unique_ptr<Data> data) : data_(std::move(data)) {}
SecurityDescriptor::SecurityDescriptor(SecurityDescriptor&&) noexcept = default;
SecurityDescriptor& SecurityDescriptor::operator=(SecurityDescriptor&&) noexcept = default;
SecurityDescriptor::~SecurityDescriptor() = default;

}  // namespace vorn::platform
