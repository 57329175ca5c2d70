#include <pthread.h>

#include <cstdlib>

#include "platform/per_thread.h"

namespace vorn::platform {
namespace {

void delete_value(void* value) { delete static_cast<ThreadValue*>(value); }

}  // namespace

ThreadKey::ThreadKey() {
  pthread_key_t key;
  // Only the system's limit on keys fails this: a handful exist in all.
  if (pthread_key_create(&key, delete_value) != 0) std::abort();
  key_ = static_cast<unsigned long>(key);
}

ThreadValue* ThreadKey::get() const {
  return static_cast<ThreadValue*>(pthread_getspecific(static_cast<pthread_key_t>(key_)));
}

void ThreadKey::set(ThreadValue* value) {
  if (pthread_setspecific(static_cast<pthread_key_t>(key_), value) != 0) std::abort();
}

}  // namespace vorn::platform
