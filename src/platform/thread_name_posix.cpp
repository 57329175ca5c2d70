/*
 * Cuts the name to 15 bytes, because pthread_setname_np rejects a longer one instead of shortening
 * it.
 */
#include <pthread.h>

#include <string>

#include "platform/thread_name.h"

namespace vorn::platform {

void set_current_thread_name(std::string_view name) {
  const std::string kept(name.substr(0, 15));
  pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace vorn::platform
