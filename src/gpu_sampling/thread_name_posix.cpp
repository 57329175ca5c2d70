#include <pthread.h>

#include <string>

#include "gpu_sampling/row_pool.h"

namespace vorn::gpu_sampling {

void set_current_thread_name(const char* name) {
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
}

}  // namespace vorn::gpu_sampling
