#include "platform/named_mutex.h"

namespace vorn::platform {

std::string session_object_sddl(std::string_view user_sid) {
  // D:P  protected DACL (nothing inherited); GA generic all; SY SYSTEM; BA Administrators.
  // S:(ML;;NW;;;ME)  medium label, no write-up: medium processes may still open it for write.
  return "D:P(A;;GA;;;" + std::string(user_sid) + ")(A;;GA;;;SY)(A;;GA;;;BA)S:(ML;;NW;;;ME)";
}

std::expected<SecurityDescriptor, SystemError> session_object_descriptor() {
  auto sid = current_user_sid();
  if (!sid) return std::unexpected(sid.error().error);
  return SecurityDescriptor::from_sddl(session_object_sddl(*sid));
}

NamedMutexGuard& NamedMutexGuard::operator=(NamedMutexGuard&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::move(other.handle_);
  }
  return *this;
}

void NamedMutexGuard::release() noexcept {
  if (!handle_) return;
  release_mutex(*handle_);
  handle_.reset();
}

}  // namespace vorn::platform
