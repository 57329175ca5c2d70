/*
 * Acts on the simulated taskbar as a user would: lists notification icons, clicks the first one,
 * stops or starts Explorer, and clicks or saves the meter. The three commands at the end check
 * their words and use the helpers above them. Clicks are posted as window messages, so success
 * means that the message was posted, not that the receiver acted on it. Exit codes are 0 for
 * success, 1 from fail() and 2 from usage().
 */
#include "shell_commands.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "core/parse_int.h"
#include "core/png.h"
#include "sim/live_state.h"
#include "sim/notification_area.h"
#include "sim/windows.h"

namespace {

using vorn::sim::Hwnd;

constexpr std::uint32_t kNinSelect = 0x0400, kNinKeySelect = 0x0401, kWmContextMenu = 0x007B;
constexpr std::uint32_t kWmLButtonUp = 0x0202, kWmRButtonUp = 0x0205;
constexpr std::uint32_t kNotifyIconVersion4 = 4;

int usage() {
  std::fputs(
      "usage: vorn_simctl tray icons | tray click select|key-select|context [--at <x> <y>]\n"
      "       vorn_simctl explorer stop|start|restart\n"
      "       vorn_simctl meter click left|right | meter png <path> (prints its rectangle)\n",
      stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vorn_simctl: %s\n", message.c_str());
  return 1;
}

// The sign is taken off first because the parser reads unsigned numbers. The limit applies to the
// magnitude, so the range is -32767 to 32767: "-5" gives -5 and "40000" gives nothing.
std::optional<std::int32_t> coordinate(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const auto magnitude = vorn::core::parse_u64(negative ? std::string_view(text).substr(1) : text);
  if (!magnitude || *magnitude > 0x7FFF) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                            : static_cast<std::int64_t>(*magnitude));
}

int list_icons() {
  auto machine = vorn::sim::read_machine();
  if (!machine) return fail(machine.error().message);
  for (const vorn::sim::NotifyIconRecord& icon : machine->shell.icons)
    std::printf("%s id=%u flags=0x%X callback=0x%X version=%u tip=\"%s\"\n",
                vorn::sim::handle_text(icon.owner).c_str(), icon.id, icon.flags,
                icon.callback_message, icon.version, icon.tip.c_str());
  return 0;
}

// What Explorer posts for a click on the first icon: with NOTIFYICON_VERSION_4 the anchor in
// wparam and the event and id in lparam, before it the id and the mouse message.
int click_icon(const std::vector<std::string>& args) {
  // Two words are "click" and the kind; five add --at and its two numbers.
  if (args.size() != 2 && args.size() != 5) return usage();
  const std::string& kind = args[1];
  if (kind != "select" && kind != "key-select" && kind != "context") return usage();
  auto machine = vorn::sim::read_machine();
  if (!machine) return fail(machine.error().message);
  if (machine->shell.icons.empty()) return fail("the notification area has no icon");
  const vorn::sim::NotifyIconRecord icon = machine->shell.icons.front();
  // Remains (0,0) when no --at is given and the icon has no rectangle.
  std::int32_t x = 0, y = 0;
  if (args.size() == 5) {
    const auto ax = coordinate(args[3]), ay = coordinate(args[4]);
    if (args[2] != "--at" || !ax || !ay) return fail("an anchor is two 16-bit coordinates");
    x = *ax;
    y = *ay;
  } else if (const auto rect = vorn::sim::shell_notify_icon_get_rect(icon.owner, icon.id)) {
    // Adding half the width to the left edge gives the centre: 100 to 124 gives 100 + 24 / 2 =
    // 112.
    x = rect->left + (rect->right - rect->left) / 2;
    y = rect->top + (rect->bottom - rect->top) / 2;
  }
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  if (icon.version >= kNotifyIconVersion4) {
    const std::uint32_t event = kind == "select"       ? kNinSelect
                                : kind == "key-select" ? kNinKeySelect
                                                       : kWmContextMenu;
    // Each coordinate is cut to 16 bits before it is widened, or the sign bits of a negative x
    // would overwrite y. An anchor of (-5, 10) gives 0x000AFFFB.
    wparam = (static_cast<std::uint64_t>(static_cast<std::uint16_t>(y)) << 16) |
             static_cast<std::uint16_t>(x);
    // The id sits above the 16-bit event: id 7 with "select" gives 0x70400. Widening before the
    // shift keeps the id's upper bits.
    lparam = static_cast<std::int64_t>((std::uint64_t{icon.id} << 16) | event);
  } else {
    wparam = icon.id;
    // A keyboard selection has no mouse message of its own, so it keeps its notification code here
    // too.
    lparam = kind == "select" ? kWmLButtonUp : kind == "key-select" ? kNinKeySelect : kWmRButtonUp;
  }
  if (auto posted = vorn::sim::post_message(icon.owner, icon.callback_message, wparam, lparam);
      !posted)
    return fail("PostMessageW failed: " + posted.error().to_display());
  return 0;
}

// Gives 0 when either the taskbar or the meter within it is not found.
Hwnd meter_window() {
  const Hwnd taskbar = vorn::sim::find_top_level_window("Shell_TrayWnd");
  return taskbar != 0 ? vorn::sim::find_child_window(taskbar, "VornTaskbarMeter") : 0;
}

}  // namespace

int tray_command(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "icons") return list_icons();
  if (!args.empty() && args[0] == "click") return click_icon(args);
  return usage();
}

int explorer_command(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  // Stays empty for an unknown word, which then ends in the usage text.
  std::optional<vorn::sim::ExplorerChange> change;
  if (args[0] == "stop") change = vorn::sim::ExplorerChange::Stop;
  if (args[0] == "start") change = vorn::sim::ExplorerChange::Start;
  if (args[0] == "restart") change = vorn::sim::ExplorerChange::Restart;
  if (!change) return usage();
  if (auto done = vorn::sim::change_explorer(*change); !done) return fail(done.error().message);
  return 0;
}

int meter_command(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[0] != "click" && args[0] != "png")) return usage();
  // Looked up before the second word is checked, so without a meter even a wrong button name
  // reports the absent meter.
  const Hwnd meter = meter_window();
  if (meter == 0) return fail("the taskbar has no meter");
  if (args[0] == "click") {
    if (args[1] != "left" && args[1] != "right") return usage();
    if (auto posted =
            vorn::sim::post_message(meter, args[1] == "left" ? kWmLButtonUp : kWmRButtonUp, 0, 0);
        !posted)
      return fail("PostMessageW failed: " + posted.error().to_display());
    return 0;
  }
  const auto picture = vorn::sim::layered_picture(meter);
  if (!picture) return fail("the meter has no picture");
  // Binary mode keeps the PNG bytes from newline translation; an existing file is replaced.
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  file << vorn::core::encode_png(picture->width, picture->height, picture->argb);
  // Flushing forces buffered bytes out, so a late write error shows here. A file that could not be
  // opened fails here as well, because its stream is already in a failed state.
  if (!file.flush()) return fail("cannot write " + args[1]);
  // The picture is already saved, so an unavailable rectangle just leaves the line out and the
  // command still succeeds.
  if (const auto rect = vorn::sim::get_window_rect(meter))
    std::printf("rect=(%d,%d)-(%d,%d)\n", rect->left, rect->top, rect->right, rect->bottom);
  return 0;
}
