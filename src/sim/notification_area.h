#pragma once

// Explorer's part of the simulated shell: the notification area's icons in the machine's live
// state, Explorer stopping and starting, the popup menu, the theme value and the pictures of
// layered windows. notification_area.cpp.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "sim/live_state.h"
#include "sim/machine.h"
#include "sim/windows.h"

namespace vorn::sim {

enum class NotifyVerb : std::uint8_t { Add, Modify, Delete, SetFocus, SetVersion };

// What Shell_NotifyIconW is given; `tip` in UTF-8.
struct NotifyIconCall {
  Hwnd window = 0;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
  std::uint32_t callback_message = 0;
  std::string tip;
  std::uint32_t version = 0;
};

inline constexpr std::uint32_t kNifMessage = 0x01, kNifTip = 0x04;

// Shell_NotifyIconW: false while Explorer is stopped, for an add of an icon (window, id) that
// is there already, and for every other verb on one that is not.
bool shell_notify_icon(NotifyVerb verb, const NotifyIconCall& call);
// Shell_NotifyIconGetRect: the icon's square in "TrayNotifyWnd", on the screen. The icons stand
// side by side from the area's left (top, for a vertical taskbar) in the order they came.
std::optional<Rect> shell_notify_icon_get_rect(Hwnd window, std::uint32_t id);

enum class ExplorerChange : std::uint8_t { Stop, Start, Restart };
// Stopping drops every icon and the taskbars. Starting (restarting: stopping first) drops every
// icon, gives the taskbars new windows and posts "TaskbarCreated" to every top-level window.
std::expected<void, SimError> change_explorer(ExplorerChange change);

// RegGetValueW of HKCU's "SystemUsesLightTheme" (the knob "ui.system_uses_light_theme"); none
// when the value is absent.
std::optional<std::uint32_t> system_uses_light_theme();

// A popup menu's entry; a separator has id 0 and no text.
struct MenuItem {
  std::uint32_t id = 0;
  std::string text;
};
// TrackPopupMenu with TPM_RETURNCMD: records the point and the items as one line of
// shell-requests.log and returns the knob "shell.menu_command" (absent: 0, dismissed).
std::uint32_t track_popup_menu(std::span<const MenuItem> items, std::int32_t x, std::int32_t y);

// A layered window's picture: top-down rows, each pixel 0xAARRGGBB, premultiplied.
struct LayeredPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> argb;
};
// UpdateLayeredWindow: the window's last picture is kept in the root until the window goes.
std::expected<void, platform::SystemError> update_layered_window(Hwnd window,
                                                                 const LayeredPicture& picture);
std::optional<LayeredPicture> layered_picture(Hwnd window);

}  // namespace vorn::sim
