#include <windows.h>

#include <cstdlib>

#include "platform/per_thread.h"

namespace vorn::platform {
namespace {

// Fiber-local storage: Windows calls this with the thread's value as the thread ends.
void WINAPI delete_value(void* value) { delete static_cast<ThreadValue*>(value); }

}  // namespace

ThreadKey::ThreadKey() {
  const DWORD key = FlsAlloc(delete_value);
  // Only the system's limit on slots fails this: a handful exist in all.
  if (key == FLS_OUT_OF_INDEXES) std::abort();
  key_ = key;
}

ThreadValue* ThreadKey::get() const { return static_cast<ThreadValue*>(FlsGetValue(key_)); }

void ThreadKey::set(ThreadValue* value) {
  if (!FlsSetValue(key_, value)) std::abort();
}

}  // namespace vorn::platform
