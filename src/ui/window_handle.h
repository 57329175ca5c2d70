#pragma once

// The weak handle of the quick-access window that posted closures carry. The windowless build
// has no window, so its handle never finds one.

#if VORN_WITH_UI
#include "quick_access/quick_access_window.h"

namespace vorn::ui {
using WindowHandle = quick_access::QuickAccessWindowHandle;
}  // namespace vorn::ui
#else
namespace vorn::ui {
struct WindowHandle {};
}  // namespace vorn::ui
#endif
