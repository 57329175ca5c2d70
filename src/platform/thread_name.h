#pragma once

#include <string_view>

namespace vorn::platform {

// Names the calling thread for debuggers and crash reports; failures are ignored. Linux keeps
// only the first 15 bytes.
void set_current_thread_name(std::string_view name);

}  // namespace vorn::platform
