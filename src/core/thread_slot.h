#pragma once

#include <type_traits>
#include <utility>

namespace vorn::core {

// A value owned by one thread, for `thread_local` use. mingw-w64's emulated TLS can release a
// thread's storage before the destructors of its `thread_local` objects run, so a destructor there
// reads freed memory as the thread ends. The slot itself has none: the thread that fills it must
// `reset()` it before it ends.
template <class T>
class ThreadSlot {
 public:
  constexpr ThreadSlot() = default;
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  ThreadSlot& operator=(T value) {
    if (value_ != nullptr)
      *value_ = std::move(value);
    else
      value_ = new T(std::move(value));
    return *this;
  }
  void reset() {
    delete value_;
    value_ = nullptr;
  }

  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  T* value_ = nullptr;
};

static_assert(std::is_trivially_destructible_v<ThreadSlot<int>>);

}  // namespace vorn::core
