#pragma once

// One owner of an operating-system resource that is a plain value (a descriptor, a handle),
// closed exactly once when the owner goes. `Traits` names the value type and says which values
// hold nothing and how a held one is closed:
//   struct Traits { using Value = ...; static Value empty() noexcept;
//                   static bool holds(Value) noexcept; static void close(Value) noexcept; };
// The backends' own instances are `UniqueFd` (unique_fd_posix.h) and `UniqueHandle`
// (unique_handle_win.h).

#include <utility>

namespace vorn::platform {

template <class Traits>
class ScopedResource {
 public:
  using Value = typename Traits::Value;

  ScopedResource() noexcept = default;
  explicit ScopedResource(Value value) noexcept : value_(value) {}
  ScopedResource(ScopedResource&& other) noexcept : value_(other.release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ~ScopedResource() { reset(); }

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::holds(value_); }

  // Hands the value over without closing it: the caller owns it from now on.
  [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::empty()); }
  // Closes what is held, if anything, and holds `value` instead.
  void reset(Value value = Traits::empty()) noexcept {
    const Value old = std::exchange(value_, value);
    if (Traits::holds(old)) Traits::close(old);
  }

 private:
  Value value_ = Traits::empty();
};

}  // namespace vorn::platform
