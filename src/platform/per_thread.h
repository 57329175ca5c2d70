#pragma once

namespace vorn::platform {

// What a ThreadKey holds for one thread; deleted as that thread ends.
class ThreadValue {
 public:
  virtual ~ThreadValue() = default;
};

// One slot per thread in the system's own thread storage, whose value the system deletes when
// the thread ends. Meant for static storage: the key is never given back.
class ThreadKey {
 public:
  ThreadKey();
  ThreadKey(const ThreadKey&) = delete;
  ThreadKey& operator=(const ThreadKey&) = delete;

  ThreadValue* get() const;
  void set(ThreadValue* value);

 private:
  unsigned long key_;
};

// A value per thread, made on the thread's first get(), for types with a destructor. A
// `thread_local` object with one is unsafe on mingw-w64: its emulated TLS may free the object's
// storage before the destructor runs as the thread ends, and the destructor then frees memory
// through a pointer read from freed memory.
template <class T>
class PerThread {
 public:
  T& get() {
    if (auto* held = static_cast<Held*>(key_.get())) return held->value;
    auto* made = new Held;
    key_.set(made);
    return made->value;
  }

 private:
  struct Held final : ThreadValue {
    T value{};
  };
  ThreadKey key_;
};

}  // namespace vorn::platform
