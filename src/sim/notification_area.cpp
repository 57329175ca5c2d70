/*
 * Keeps the notification icons as an ordered list in the machine's live state, while the taskbar
 * windows live in the separate window table and layered pictures in files under the root. Icon
 * calls edit or search the list, and an icon's rectangle combines its place in the list with the
 * current tray window. Changing Explorer's state touches the machine first, then the window table,
 * and last tells the top-level windows. The menu and theme calls answer from knobs.
 */
#include "sim/notification_area.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "sim/internal/window_table.h"
#include "sim/shell_windows.h"

namespace vorn::sim {
namespace {

using platform::SystemError;

// Owner and id together identify an icon, so two windows may use the same id. The iterator points
// into the machine passed in and is valid only until its icon list changes.
std::vector<NotifyIconRecord>::iterator find_icon(Machine& machine, Hwnd window, std::uint32_t id) {
  return std::find_if(
      machine.shell.icons.begin(), machine.shell.icons.end(),
      [&](const NotifyIconRecord& icon) { return icon.owner == window && icon.id == id; });
}

// The fields a verb carries; NIM_ADD and NIM_MODIFY take those their flags name.
void apply(NotifyVerb verb, const NotifyIconCall& call, NotifyIconRecord& icon) {
  if (verb == NotifyVerb::SetVersion) {
    icon.version = call.version;
    return;
  }
  if (verb != NotifyVerb::Add && verb != NotifyVerb::Modify) return;
  // The flags are replaced on every add and modify, but a field they don't name keeps its earlier
  // value: a modify with only kNifTip leaves callback_message alone.
  icon.flags = call.flags;
  if (call.flags & kNifMessage) icon.callback_message = call.callback_message;
  if (call.flags & kNifTip) icon.tip = call.tip;
}

// 0 when either the taskbar or its tray child is absent.
Hwnd notification_window() {
  const Hwnd taskbar = find_top_level_window("Shell_TrayWnd");
  return taskbar != 0 ? find_child_window(taskbar, "TrayNotifyWnd") : 0;
}

std::filesystem::path picture_path(Hwnd window) {
  return sim_root() / "layered-windows" / (handle_text(window) + ".argb");
}

}  // namespace

bool shell_notify_icon(NotifyVerb verb, const NotifyIconCall& call) {
  bool accepted = false;
  // A refused verb still returns success from the change, so `accepted`, set only at the end,
  // tells a refusal from a carried out request. SetFocus on a known icon is accepted without
  // altering it.
  auto changed = modify_machine([&](Machine& machine) -> std::expected<void, SimError> {
    if (!machine.shell.explorer_running) return {};
    const auto icon = find_icon(machine, call.window, call.id);
    if (verb == NotifyVerb::Add) {
      if (icon != machine.shell.icons.end()) return {};
      NotifyIconRecord added;
      added.owner = call.window;
      added.id = call.id;
      apply(verb, call, added);
      machine.shell.icons.push_back(std::move(added));
    } else if (icon == machine.shell.icons.end()) {
      return {};
    } else if (verb == NotifyVerb::Delete) {
      machine.shell.icons.erase(icon);
    } else {
      apply(verb, call, *icon);
    }
    accepted = true;
    return {};
  });
  return changed && accepted;
}

std::optional<Rect> shell_notify_icon_get_rect(Hwnd window, std::uint32_t id) {
  auto machine = read_machine();
  if (!machine || !machine->shell.explorer_running) return std::nullopt;
  const auto icon = find_icon(*machine, window, id);
  if (icon == machine->shell.icons.end()) return std::nullopt;
  const Hwnd area = notification_window();
  const auto info = area != 0 ? window_info(area) : std::nullopt;
  if (!info) return std::nullopt;
  const Rect r = info->rect;
  // The place in the list is the place on screen, so deleting an icon moves the later ones up by
  // one.
  const auto index = static_cast<std::int32_t>(icon - machine->shell.icons.begin());
  // The area's shorter side is the icon's side. In an area at 1600,1040,1900,1080 the side is 40,
  // and the icon with index 2 gets 1680,1040,1720,1080.
  if (r.right - r.left >= r.bottom - r.top) {
    const std::int32_t side = r.bottom - r.top;
    return Rect{r.left + index * side, r.top, r.left + (index + 1) * side, r.bottom};
  }
  const std::int32_t side = r.right - r.left;
  return Rect{r.left, r.top + index * side, r.right, r.top + (index + 1) * side};
}

std::expected<void, SimError> change_explorer(ExplorerChange change) {
  const bool start = change != ExplorerChange::Stop;
  auto changed = modify_machine([&](Machine& machine) -> std::expected<void, SimError> {
    machine.shell.explorer_running = start;
    // Cleared on a start too, so windows can add their icons again without being refused as
    // duplicates.
    machine.shell.icons.clear();
    return {};
  });
  if (!changed) return std::unexpected(changed.error());
  // Old taskbars go first in every case, so a start never leaves two sets. If this step fails, the
  // change to the machine above has already been made.
  auto rebuilt = internal::with_table([&](internal::Table& table) {
    internal::remove_taskbars(table);
    if (start) internal::add_taskbars(table, *changed);
  });
  if (!rebuilt) return std::unexpected(SimError{rebuilt.error().to_display()});
  if (!start) return {};
  // Posted only after the new taskbars are in the table, so a window that reacts by adding its
  // icon can find them. One failed post doesn't keep the message from the other windows.
  const std::uint32_t created = register_window_message("TaskbarCreated");
  auto windows = enum_windows();
  if (!windows) return std::unexpected(SimError{windows.error().to_display()});
  for (const Hwnd window : *windows) (void)post_message(window, created, 0, 0);
  return {};
}

// Also none when the machine can't be read.
std::optional<std::uint32_t> system_uses_light_theme() {
  auto machine = read_machine();
  if (!machine) return std::nullopt;
  const auto value = knob(*machine, "ui.system_uses_light_theme");
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::uint32_t track_popup_menu(std::span<const MenuItem> items, std::int32_t x, std::int32_t y) {
  // Fields are separated by tabs: an item 1 "Open", a separator and an item 2 "Exit" at 10,20 give
  // popup-menu, 10,20, 1=Open, - and 2=Exit.
  std::string line = "popup-menu\t" + std::to_string(x) + "," + std::to_string(y);
  for (const MenuItem& item : items)
    line += item.id == 0 ? std::string("\t-") : "\t" + std::to_string(item.id) + "=" + item.text;
  const std::filesystem::path root = sim_root();
  // Logging is best effort: a failure here doesn't change the command returned.
  if (platform::create_folders(root))
    if (auto log = platform::File::open_append(root / "shell-requests.log"))
      (void)log->write_all(line + "\n");
  auto machine = read_machine();
  if (!machine) return 0;
  const auto chosen = knob(*machine, "shell.menu_command");
  return chosen && *chosen > 0 ? static_cast<std::uint32_t>(*chosen) : 0;
}

std::expected<void, SystemError> update_layered_window(Hwnd window, const LayeredPicture& picture) {
  if (!is_window(window))
    return std::unexpected(SystemError::win32(win32::kErrorInvalidWindowHandle));
  // The pixel count must match the dimensions, because layered_picture rejects a file whose length
  // disagrees with its header.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.argb.size() != static_cast<std::size_t>(picture.width) * picture.height)
    return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
  const std::filesystem::path path = picture_path(window);
  if (auto made = platform::create_folders(path.parent_path()); !made)
    return std::unexpected(made.error());
  // Layout: width and height, four bytes each, then the pixels, all in the machine's own byte
  // order. A 2x2 picture takes 8 + 4 * 4 = 24 bytes.
  std::string bytes(8 + picture.argb.size() * 4, '\0');
  std::memcpy(bytes.data(), &picture.width, 4);
  std::memcpy(bytes.data() + 4, &picture.height, 4);
  std::memcpy(bytes.data() + 8, picture.argb.data(), picture.argb.size() * 4);
  // Replaced whole, so a reader never sees half a picture.
  std::filesystem::path temporary = path;
  temporary += ".new";
  (void)platform::delete_file(temporary);
  // Any leftover from an interrupted write was deleted just before, since this creates the file
  // anew.
  auto file = platform::File::create_new(temporary);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write_all(bytes); !written) return std::unexpected(written.error());
  return platform::rename_replacing(temporary, path);
}

std::optional<LayeredPicture> layered_picture(Hwnd window) {
  // Checked before the file, so a picture left behind by a window that is gone isn't returned.
  if (!is_window(window)) return std::nullopt;
  auto file = platform::File::open_read(picture_path(window));
  // A failed open and an absent file both mean no picture.
  if (!file || !*file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    auto n = (*file)->read(buffer);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    bytes.append(buffer, *n);
  }
  LayeredPicture picture;
  if (bytes.size() < 8) return std::nullopt;
  std::memcpy(&picture.width, bytes.data(), 4);
  std::memcpy(&picture.height, bytes.data() + 4, 4);
  const auto count = static_cast<std::size_t>(picture.width) * picture.height;
  // The header comes from disk, so its dimensions are checked against the bytes read before
  // anything is allocated or copied.
  if (picture.width <= 0 || picture.height <= 0 || bytes.size() != 8 + count * 4)
    return std::nullopt;
  picture.argb.resize(count);
  std::memcpy(picture.argb.data(), bytes.data() + 8, count * 4);
  return picture;
}

}  // namespace vorn::sim
