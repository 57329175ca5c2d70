/*
 * Decides whether the screen-clipping overlay is showing. screenshot_overlay_state first compares
 * the names of the thread's desktop and the input desktop, and when they match it goes on to
 * screen_clipping_active. That one looks at the cached window again before it scans the top-level
 * windows and their children. classify_screenshot_window judges a single window by visibility,
 * class, owning program and, for one class, cloaking. Doubt travels up as kUnknown and is not
 * taken for an absent overlay.
 */
#include "input/screenshot/overlay_detector.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/ascii.h"
#include "core/utf.h"

namespace vorn::input::screenshot {
namespace {

constexpr std::u16string_view kCoreWindowClass = u"Windows.UI.Core.CoreWindow";
constexpr std::u16string_view kSnipOverlayClass = u"SnipOverlayRootWindow";
constexpr std::string_view kScreenClippingHost = "ScreenClippingHost.exe";
constexpr std::string_view kSnippingTool = "snippingtool.exe";

// The image's file name, the text after the last separator; none when it is not valid UTF-16.
std::optional<std::string> image_file_name(std::u16string_view path) {
  const auto separator = path.find_last_of(u"\\/");
  if (separator != std::u16string_view::npos) path.remove_prefix(separator + 1);
  return core::utf16_to_utf8_strict(path);
}

std::optional<std::string> owner_file_name(OverlayApi& api, Window window) {
  const std::uint32_t process_id = api.get_window_process_id(window);
  if (process_id == 0) return std::nullopt;
  auto process = api.open_process(process_id);
  if (!process) return std::nullopt;
  auto path = api.query_full_process_image_name(*process);
  // Closed before the path is looked at, so the handle is released whether or not the query
  // worked.
  api.close_handle(*process);
  if (!path) return std::nullopt;
  return image_file_name(*path);
}

// A classification that stops the scan when it finds the overlay.
struct Scan {
  OverlayApi& api;
  std::optional<Window> found;
  bool uncertain = false;

  bool visit(Window window) {
    switch (classify_screenshot_window(api, window)) {
      case OverlayState::kUp: found = window; return false;
      // Doubt does not stop the scan, since a later window may still prove to be the overlay; it
      // is remembered for the final answer.
      case OverlayState::kUnknown: uncertain = true; break;
      case OverlayState::kGone: break;
    }
    return true;
  }
};

}  // namespace

OverlayState classify_screenshot_window(OverlayApi& api, Window window) {
  if (!api.is_window_visible(window)) return OverlayState::kGone;
  auto class_name = api.get_class_name(window);
  // The window may have been destroyed since the visibility check. If it is gone, so is the
  // overlay; if it still exists, the failure leaves the question open.
  if (!class_name) return api.is_window(window) ? OverlayState::kUnknown : OverlayState::kGone;
  const bool core_window = *class_name == kCoreWindowClass;
  // The class is tested before the owner, so processes are opened just for windows of these two
  // classes.
  if (!core_window && *class_name != kSnipOverlayClass) return OverlayState::kGone;

  const auto file_name = owner_file_name(api, window);
  if (!file_name) return OverlayState::kUnknown;
  if (core_window) {
    if (!core::ascii_equal_ignoring_case(*file_name, kScreenClippingHost))
      return OverlayState::kGone;
    // A cloaked window counts as visible to IsWindowVisible though the compositor does not show
    // it, so this class needs the extra question.
    auto cloaked = api.dwm_cloaked(window);
    if (!cloaked) return OverlayState::kUnknown;
    return *cloaked != 0 ? OverlayState::kGone : OverlayState::kUp;
  }
  return core::ascii_equal_ignoring_case(*file_name, kSnippingTool) ? OverlayState::kUp
                                                                    : OverlayState::kGone;
}

OverlayState screen_clipping_active(OverlayApi& api, OverlayCache& cache) {
  if (cache.found) {
    const OverlayState state = classify_screenshot_window(api, cache.window);
    // An unknown answer is returned as well and keeps the cache; kGone clears it and leads to a
    // full scan.
    if (state != OverlayState::kGone) return state;
    cache = {};
  }
  Scan scan{api, std::nullopt, false};
  auto enumerated = api.enum_windows([&](Window window) {
    if (!scan.visit(window)) return false;
    if (api.is_window_visible(window))
      api.enum_child_windows(window, [&](Window child) { return scan.visit(child); });
    // Stopping the child enumeration does not stop this outer one, so a find among the children
    // has to end it here.
    return !scan.found;
  });
  if (scan.found) {
    cache = {true, *scan.found};
    return OverlayState::kUp;
  }
  // kGone needs a complete enumeration in which no window was left in doubt.
  return !enumerated || scan.uncertain ? OverlayState::kUnknown : OverlayState::kGone;
}

std::optional<std::u16string> desktop_name(OverlayApi& api, Desktop desktop) {
  // Zeroed as get_user_object_name demands.
  std::array<char16_t, kDesktopNameUnits> buffer{};
  if (!api.get_user_object_name(desktop, buffer)) return std::nullopt;
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  if (end == buffer.end() || end == buffer.begin()) return std::nullopt;
  return std::u16string(buffer.begin(), end);
}

OverlayState screenshot_overlay_state(OverlayApi& api, OverlayCache& cache) {
  auto thread_desktop = api.get_thread_desktop(api.get_current_thread_id());
  if (!thread_desktop) return OverlayState::kUnknown;
  const auto thread_name = desktop_name(api, *thread_desktop);
  if (!thread_name) return OverlayState::kUnknown;
  auto input_desktop = api.open_input_desktop();
  if (!input_desktop) return OverlayState::kUnknown;
  // The desktop is closed before this name is judged, so a failed name query does not leak the
  // handle.
  const auto input_name = desktop_name(api, *input_desktop);
  (void)api.close_desktop(*input_desktop);
  if (!input_name) return OverlayState::kUnknown;
  if (*input_name != *thread_name) return OverlayState::kUp;
  return screen_clipping_active(api, cache);
}

OverlayState screenshot_overlay_state() {
  // One cache per thread, so it needs no lock.
  thread_local OverlayCache cache;
  return screenshot_overlay_state(system_overlay_api(), cache);
}

}  // namespace vorn::input::screenshot
