#pragma once

// The security descriptor of the session's named objects; for *_win.cpp files only.

#include <windows.h>

#include <expected>
#include <utility>

#include "platform/system_error.h"

namespace vorn::platform {

// session_object_sddl for the current user, as a descriptor to create an object with.
class SessionObjectDescriptor {
 public:
  static std::expected<SessionObjectDescriptor, SystemError> make();
  SessionObjectDescriptor(SessionObjectDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, nullptr)) {}
  SessionObjectDescriptor& operator=(SessionObjectDescriptor&&) = delete;
  ~SessionObjectDescriptor() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }

  // Attributes that point at this descriptor, not inheritable; valid while it lives.
  SECURITY_ATTRIBUTES attributes() const {
    return {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
  }

 private:
  explicit SessionObjectDescriptor(PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor) {}
  PSECURITY_DESCRIPTOR descriptor_;
};

}  // namespace vorn::platform
