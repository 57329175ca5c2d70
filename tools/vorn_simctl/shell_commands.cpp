#include "shell_commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

#include "core/parse_int.h"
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
  if (args.size() != 2 && args.size() != 5) return usage();
  const std::string& kind = args[1];
  if (kind != "select" && kind != "key-select" && kind != "context") return usage();
  auto machine = vorn::sim::read_machine();
  if (!machine) return fail(machine.error().message);
  if (machine->shell.icons.empty()) return fail("the notification area has no icon");
  const vorn::sim::NotifyIconRecord icon = machine->shell.icons.front();
  std::int32_t x = 0, y = 0;
  if (args.size() == 5) {
    const auto ax = coordinate(args[3]), ay = coordinate(args[4]);
    if (args[2] != "--at" || !ax || !ay) return fail("an anchor is two 16-bit coordinates");
    x = *ax;
    y = *ay;
  } else if (const auto rect = vorn::sim::shell_notify_icon_get_rect(icon.owner, icon.id)) {
    x = rect->left + (rect->right - rect->left) / 2;
    y = rect->top + (rect->bottom - rect->top) / 2;
  }
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  if (icon.version >= kNotifyIconVersion4) {
    const std::uint32_t event = kind == "select"       ? kNinSelect
                                : kind == "key-select" ? kNinKeySelect
                                                       : kWmContextMenu;
    wparam = (static_cast<std::uint64_t>(static_cast<std::uint16_t>(y)) << 16) |
             static_cast<std::uint16_t>(x);
    lparam = static_cast<std::int64_t>((std::uint64_t{icon.id} << 16) | event);
  } else {
    wparam = icon.id;
    lparam = kind == "select" ? kWmLButtonUp : kind == "key-select" ? kNinKeySelect : kWmRButtonUp;
  }
  if (auto posted = vorn::sim::post_message(icon.owner, icon.callback_message, wparam, lparam);
      !posted)
    return fail("PostMessageW failed: " + posted.error().to_display());
  return 0;
}

Hwnd meter_window() {
  const Hwnd taskbar = vorn::sim::find_top_level_window("Shell_TrayWnd");
  return taskbar != 0 ? vorn::sim::find_child_window(taskbar, "VornTaskbarMeter") : 0;
}

// PNG's CRC-32 and zlib's Adler-32.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (const unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put32(png, crc32(typed));
}

// An RGBA PNG of the premultiplied picture, its deflate stream in stored blocks.
std::string png_of(const vorn::sim::LayeredPicture& picture) {
  std::string raw;
  for (std::int32_t row = 0; row < picture.height; ++row) {
    raw += '\0';
    for (std::int32_t column = 0; column < picture.width; ++column) {
      const std::uint32_t p = picture.argb[static_cast<std::size_t>(row) * picture.width + column];
      const std::uint32_t alpha = p >> 24;
      auto straight = [&](int shift) {
        const std::uint32_t c = (p >> shift) & 0xFF;
        return static_cast<char>(alpha == 0 ? 0 : std::min<std::uint32_t>(255, c * 255 / alpha));
      };
      raw += straight(16);
      raw += straight(8);
      raw += straight(0);
      raw += static_cast<char>(alpha);
    }
  }
  std::string zlib = "\x78\x01";
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    zlib += static_cast<char>(at + n == raw.size() ? 1 : 0);  // the last block
    zlib += static_cast<char>(n & 0xFF);
    zlib += static_cast<char>(n >> 8);
    zlib += static_cast<char>(~n & 0xFF);
    zlib += static_cast<char>((~n >> 8) & 0xFF);
    zlib += raw.substr(at, n);
  }
  put32(zlib, adler32(raw));
  std::string header;
  put32(header, static_cast<std::uint32_t>(picture.width));
  put32(header, static_cast<std::uint32_t>(picture.height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, none
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace

int tray_command(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "icons") return list_icons();
  if (!args.empty() && args[0] == "click") return click_icon(args);
  return usage();
}

int explorer_command(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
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
  const Hwnd meter = meter_window();
  if (meter == 0) return fail("the taskbar has no meter");
  if (args[0] == "click") {
    if (args[1] != "left" && args[1] != "right") return usage();
    if (auto posted = vorn::sim::post_message(meter, args[1] == "left" ? kWmLButtonUp : kWmRButtonUp,
                                              0, 0);
        !posted)
      return fail("PostMessageW failed: " + posted.error().to_display());
    return 0;
  }
  const auto picture = vorn::sim::layered_picture(meter);
  if (!picture) return fail("the meter has no picture");
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  file << png_of(*picture);
  if (!file.flush()) return fail("cannot write " + args[1]);
  if (const auto rect = vorn::sim::get_window_rect(meter))
    std::printf("rect=(%d,%d)-(%d,%d)\n", rect->left, rect->top, rect->right, rect->bottom);
  return 0;
}
