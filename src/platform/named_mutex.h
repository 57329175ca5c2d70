#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/system_error.h"
#include "platform/user_security.h"

namespace vorn::platform {

class NamedMutexGuard;

// The backend's open mutex handle; closing it ignores failures.
struct MutexHandle;
struct MutexHandleCloser {
  void operator()(MutexHandle* handle) const noexcept;
};
using MutexHandlePtr = std::unique_ptr<MutexHandle, MutexHandleCloser>;
// Backend: gives up ownership of an acquired mutex; failures are ignored.
void release_mutex(MutexHandle& handle) noexcept;

// Why an acquisition failed: the wait call itself failed (its system error), or the wait
// returned a result that is neither "acquired" nor "abandoned" (the raw value).
struct MutexWaitFailure {
  std::variant<SystemError, std::uint32_t> reason;
};

// Backend: waits without time-out until the calling thread owns the mutex; an abandoned mutex is
// owned as a free one. The handle stays open either way.
std::expected<void, MutexWaitFailure> wait_for_mutex(MutexHandle& handle);

// An open handle to a mutex shared by the processes of one logon session ("Local\..." names).
// The object exists while some process holds a handle. It is created with a security descriptor
// that lets the current user's elevated and non-elevated processes both open it.
class NamedMutex {
 public:
  // Creates the mutex, or opens it when it exists, without taking ownership. The handle carries
  // only the rights to wait on and release it.
  static std::expected<NamedMutex, SystemError> create_or_open(std::string_view name);

  // Creates the mutex owned by the calling thread. When it already exists, nothing is taken and
  // the result is the empty optional. On POSIX "exists" means that some process owns it, which
  // is the same for a mutex that only its creators ever hold.
  static std::expected<std::optional<NamedMutexGuard>, SystemError> create_owned(
      std::string_view name);

  // Whether some process holds the mutex open; looks with the right to wait only.
  static std::expected<bool, SystemError> exists(std::string_view name);

  // Waits without time-out and consumes the handle. A mutex abandoned by an owner that ended
  // while holding it is taken over like a free one. On failure the handle is closed.
  std::expected<NamedMutexGuard, MutexWaitFailure> acquire() &&;

  // Waits as acquire does but keeps the handle, so the mutex is taken again later without
  // opening it anew; the guard must go before the NamedMutex. Threads of this process that share
  // the handle exclude each other as other processes do; it is not recursive.
  std::expected<NamedMutexGuard, MutexWaitFailure> lock();

  // Dropping it closes the handle; a close failure is ignored.
  explicit NamedMutex(MutexHandlePtr handle)
      : handle_(std::move(handle)), threads_(std::make_unique<std::mutex>()) {}

 private:
  MutexHandlePtr handle_;
  std::unique_ptr<std::mutex> threads_;  // on the heap: the NamedMutex moves
};

// Holds one acquired named mutex. When it goes, the mutex is released and, when the guard took
// the handle over (acquire), the handle closed; failures of either are ignored. It must go on the
// thread that acquired the mutex.
class NamedMutexGuard {
 public:
  NamedMutexGuard(NamedMutexGuard&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)),
        owned_(std::move(other.owned_)),
        threads_(std::move(other.threads_)) {}
  NamedMutexGuard& operator=(NamedMutexGuard&& other) noexcept;
  ~NamedMutexGuard() { release(); }

 private:
  friend class NamedMutex;
  explicit NamedMutexGuard(MutexHandlePtr handle)
      : handle_(handle.get()), owned_(std::move(handle)) {}
  NamedMutexGuard(MutexHandle& handle, std::unique_lock<std::mutex> threads)
      : handle_(&handle), threads_(std::move(threads)) {}
  void release() noexcept;
  MutexHandle* handle_;
  MutexHandlePtr owned_;
  std::unique_lock<std::mutex> threads_;  // held by a guard of lock(), released last
};

// The SDDL text of the security descriptor of the session's named objects: full access for the
// user whose SID text is given, SYSTEM and the Administrators, no inherited entries, and a
// medium mandatory label so a medium-integrity process may open an object an elevated one made.
std::string session_object_sddl(std::string_view user_sid);

// That descriptor for the user this process runs as, for creating a session object.
std::expected<SecurityDescriptor, SystemError> session_object_descriptor();

}  // namespace vorn::platform
