#include <windows.h>

#include "platform/thread_name.h"
#include "platform/win_proc.h"
#include "platform/win_text.h"

namespace vorn::platform {

void set_current_thread_name(std::string_view name) {
  // Resolved at run time: older systems and Wine may lack SetThreadDescription.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description =
      find_proc<SetThreadDescriptionFn>(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  if (set_description != nullptr) set_description(GetCurrentThread(), to_wide(name).c_str());
}

}  // namespace vorn::platform
