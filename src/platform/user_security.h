#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

// A failed step of the SID lookup: the call ("OpenProcessToken", "GetTokenInformation",
// "ConvertSidToStringSidW", or "user SID" when the text cannot be converted) and its error.
struct UserSidError {
  std::string call;
  SystemError error;
  std::string to_display() const { return call + ": " + error.to_display(); }
};

// The SID of the user this process runs as, in its text form ("S-1-5-21-..."). The user does not
// change, so it is looked up once per process (a failure is tried again next time). POSIX has no
// SIDs; there the user is the Unix user SID of the effective uid, "S-1-22-1-<uid>".
std::expected<std::string, UserSidError> current_user_sid();

// A self-relative security descriptor built from SDDL text, for named objects. On POSIX, where
// named objects are files in a per-user folder created with mode 0600, only the subset of SDDL
// that grants access ("D:P" followed by "(A;;GA;;;<trustee>)" entries) is accepted; the object's
// mode carries the meaning.
class SecurityDescriptor {
 public:
  static std::expected<SecurityDescriptor, SystemError> from_sddl(std::string_view sddl);

  // The descriptor's DACL as SDDL text, as the system renders it.
  std::expected<std::string, SystemError> to_sddl() const;
  // The system's descriptor (PSECURITY_DESCRIPTOR on Windows; unused on POSIX).
  void* native() const;

  SecurityDescriptor(SecurityDescriptor&&) noexcept;
  SecurityDescriptor& operator=(SecurityDescriptor&&) noexcept;
  ~SecurityDescriptor();

 private:
  struct Data;
  explicit SecurityDescriptor(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

}  // namespace vorn::platform
