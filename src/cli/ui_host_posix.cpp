#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "cli/ui_host.h"
#include "diagnostics/logger.h"
#include "platform/process_info.h"

namespace vorn::cli {

std::expected<void, std::string> host_ui(platform::NamedMutexGuard tray_host_guard,
                                         bool open_at_start) {
  // Only the module installed beside this program is loaded, never one found by search path.
  auto program = platform::executable_path();
  if (!program)
    return std::unexpected("cannot locate the UI module: " + program.error().to_display());
  const std::string path = (std::filesystem::path(*program).parent_path() / kUiModuleFile).string();
  // Kept loaded until the process ends: Qt does not support being unloaded.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    return std::unexpected(std::string("cannot load the UI module: ") + ::dlerror());
  auto entry = reinterpret_cast<UiModuleEntry>(::dlsym(module, kUiModuleEntry));
  if (entry == nullptr) return std::unexpected(path + " has no entry " + kUiModuleEntry);
  std::string error;
  if (!entry(&tray_host_guard, open_at_start, diagnostics::published_log(), &error))
    return std::unexpected(std::move(error));
  return {};
}

}  // namespace vorn::cli
