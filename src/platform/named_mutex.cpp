/*
 * Holds the mutex logic shared by the backends, plus the descriptor for session objects. acquire
 * moves the handle into the guard, while lock only lends it and adds a lock between threads. The
 * guard's release undoes either form.
 */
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

std::expected<NamedMutexGuard, MutexWaitFailure> NamedMutex::acquire() && {
  if (auto waited = wait_for_mutex(*handle_); !waited) {
    // Closes the handle at once; this NamedMutex is empty afterwards and must not be waited on
    // again.
    handle_.reset();
    return std::unexpected(waited.error());
  }
  return NamedMutexGuard(std::move(handle_));
}

std::expected<NamedMutexGuard, MutexWaitFailure> NamedMutex::lock() {
  std::unique_lock threads(*threads_);
  if (auto waited = wait_for_mutex(*handle_); !waited) return std::unexpected(waited.error());
  return NamedMutexGuard(*handle_, std::move(threads));
}

NamedMutexGuard& NamedMutexGuard::operator=(NamedMutexGuard&& other) noexcept {
  if (this != &other) {
    // Without this, overwriting handle_ would leave the currently held mutex locked.
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    owned_ = std::move(other.owned_);
    threads_ = std::move(other.threads_);
  }
  return *this;
}

void NamedMutexGuard::release() noexcept {
  if (!handle_) return;
  // The mutex is released while its handle is still open; threads_ unlocks last, so the next local
  // thread finds the mutex already given up.
  release_mutex(*handle_);
  handle_ = nullptr;
  owned_.reset();
  if (threads_.owns_lock()) threads_.unlock();
}

}  // namespace vorn::platform
