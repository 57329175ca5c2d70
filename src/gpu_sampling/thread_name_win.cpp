#include <windows.h>

#include "gpu_sampling/row_pool.h"
#include "platform/win_proc.h"
#include "platform/win_text.h"

namespace vorn::gpu_sampling {

void set_current_thread_name(const char* name) {
  // Resolved at run time: the mingw-w64 headers do not declare it. A failure only loses the
  // name shown in debuggers.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = platform::find_proc<SetThreadDescriptionFn>(
      GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  if (set_description != nullptr) {
    set_description(GetCurrentThread(), platform::to_wide(name).c_str());
  }
}

}  // namespace vorn::gpu_sampling
