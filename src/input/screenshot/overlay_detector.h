#pragma once

// Whether the system's screen-clipping overlay is up (overlay_detector.cpp): the input desktop
// being another desktop than the thread's counts as an overlay; otherwise a scan of the windows
// for the overlay's classes in the overlay's own programs.

#include <cstdint>
#include <optional>
#include <string>

#include "input/screenshot/overlay_api.h"

namespace vorn::input::screenshot {

// Also what one window's classification gives: not the overlay, the overlay, cannot tell.
enum class OverlayState : std::uint8_t { kGone = 0, kUp = 1, kUnknown = 2 };

// The window last found to be the overlay, re-checked first on the next look.
struct OverlayCache {
  bool found = false;
  Window window = 0;
};

OverlayState classify_screenshot_window(OverlayApi& api, Window window);
OverlayState screen_clipping_active(OverlayApi& api, OverlayCache& cache);
// The name in UOI_NAME's buffer; none for a failed call, an empty name or no terminating zero.
std::optional<std::u16string> desktop_name(OverlayApi& api, Desktop desktop);
OverlayState screenshot_overlay_state(OverlayApi& api, OverlayCache& cache);
// The system's calls, with this thread's cache.
OverlayState screenshot_overlay_state();

}  // namespace vorn::input::screenshot
