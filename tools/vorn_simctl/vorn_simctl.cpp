// vorn_simctl: drives the simulated machine of VORN_SIM_ROOT from outside.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/parse_int.h"
#include "input_commands.h"
#include "shell_commands.h"
#include "sim/cursor.h"
#include "sim/desktop_session.h"
#include "sim/display_surface.h"
#include "sim/live_state.h"
#include "sim/machine_json.h"
#include "sim/window_placement.h"
#include "sim/windows.h"

namespace {

using vorn::sim::Machine;
using vorn::sim::SimError;

// Nothing ties this text to kCommands or to the option parsing, so a new command or option has to
// be added here by hand.
constexpr char kUsage[] =
    "usage:\n"
    "  vorn_simctl reset [<machine.json>]   replace the machine (default: the embedded one)\n"
    "  vorn_simctl show                     print the machine\n"
    "  vorn_simctl set <knob> <integer>     set a fault knob (decimal, or 0x and hexadecimal)\n"
    "  vorn_simctl clear <knob>             remove a fault knob\n"
    "  vorn_simctl plug <monitor>           connect a monitor by name\n"
    "  vorn_simctl unplug <monitor>         disconnect a monitor by name\n"
    "  vorn_simctl windows                  list the top-level windows, front to back\n"
    "  vorn_simctl window open <name> (--monitor <m> | --rect <l> <t> <r> <b>) [--class C]\n"
    "      [--title T] [--image <path>] [--topmost] [--tool] [--noactivate] [--appwindow]\n"
    "      [--hidden] [--cloaked] [--child-of <w>] [--state normal|maximized|minimized]\n"
    "      [--normal <l> <t> <r> <b>] [--restore-to-maximized]\n"
    "      [--dpi-awareness unaware|system|per-monitor] [--delay-ms <n>] [--hung]\n"
    "                                       a simulated application's window\n"
    "  vorn_simctl window close <w>         close a window (<w>: its name or handle)\n"
    "  vorn_simctl window raise <w>         to the top of its band\n"
    "  vorn_simctl window move <w> <l> <t> <r> <b>   as a user drags it\n"
    "  vorn_simctl window post <w> <message> [<wparam> [<lparam>]]\n"
    "  vorn_simctl window hang <w> | window unhang <w>   stop or resume answering\n"
    "  vorn_simctl window state <w> normal|maximized|minimized   as the user changes it\n"
    "  vorn_simctl window reuse <w> --class <C>   the handle denotes a new window\n"
    "  vorn_simctl cursor [<x> <y>]         print the cursor and its clip, or place it\n"
    "  vorn_simctl clip (<l> <t> <r> <b> | none)   clip the cursor as another program does\n"
    "  vorn_simctl mouse move <dx> <dy> | mouse down|up|click <left|right|middle|x1|x2>\n"
    "      | mouse wheel <delta> | mouse hwheel <delta>   physical mouse input\n"
    "  vorn_simctl mouse absolute <x> <y>   absolute raw data, as from a pen or touch screen\n"
    "  vorn_simctl press <x> <y> [left|right|middle|x1|x2]   the mouse goes to the pixel and the\n"
    "                                       button (default left) is pressed and released there\n"
    "  vorn_simctl inject move <x> <y> --extra <value> | inject down|up <button> --extra <value>\n"
    "                                       input another program injects\n"
    "  vorn_simctl key down|up|press <key>  print-screen, lwin, rwin, lshift, rshift, a-z, 0-9\n"
    "  vorn_simctl lock | unlock            lock or unlock the session\n"
    "  vorn_simctl suspend | resume         suspend or resume the machine\n"
    "  vorn_simctl switch-desktop <name>    make <name> the input desktop\n"
    "  vorn_simctl session-change <code>    WM_WTSSESSION_CHANGE with the code\n"
    "  vorn_simctl power <code>             WM_POWERBROADCAST with the code\n"
    "  vorn_simctl tray icons               the notification area's icons and tooltips\n"
    "  vorn_simctl tray click select|key-select|context [--at <x> <y>]\n"
    "                                       a click on the first icon (anchor: its centre)\n"
    "  vorn_simctl explorer stop|start|restart   Explorer and its taskbar\n"
    "  vorn_simctl meter click left|right   a click on the taskbar meter\n"
    "  vorn_simctl meter png <path>         save the meter's picture; print its rectangle\n"
    "  vorn_simctl screenshot <monitor> <file.png>   what the monitor shows: the image last\n"
    "                                       presented on it, or its desktop\n";

// Exit code 2 marks a command that was worded wrongly; fail() uses 1 for one that was understood
// but could not be done.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vorn_simctl: %s\n", message.c_str());
  return 1;
}

// Reads the file whole and in binary, so the parser gets its bytes unchanged. A parse error is
// prefixed with the path, since the parser sees text alone and cannot name the file.
std::expected<Machine, std::string> read_machine_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  auto machine = vorn::sim::machine_from_json(text.str());
  if (!machine) return std::unexpected(path + ": " + machine.error());
  return machine;
}

int reset(const std::vector<std::string>& args) {
  if (args.size() > 1) return usage();
  // The default machine is wrapped in an expected so that both sources have one type and share the
  // error check below.
  auto machine = args.empty() ? std::expected<Machine, std::string>(vorn::sim::default_machine())
                              : read_machine_file(args[0]);
  if (!machine) return fail(machine.error());
  // The machine is replaced before the simulated applications restart, so that they start on the
  // new one. If the replacement fails, they are not restarted.
  if (auto done = vorn::sim::reset_machine(*machine); !done) return fail(done.error().message);
  if (auto started = vorn::sim::restart_simulated_applications(); !started)
    return fail(started.error().to_display());
  return 0;
}

int show(const std::vector<std::string>& args) {
  if (!args.empty()) return usage();
  auto machine = vorn::sim::read_machine();
  if (!machine) return fail(machine.error().message);
  std::fputs(vorn::sim::machine_to_json(*machine).c_str(), stdout);
  return 0;
}

// A decimal integer, or hexadecimal after "0x" (an HRESULT as "0x887A0026").
std::expected<std::int64_t, std::string> parse_knob_value(const std::string& text) {
  // Just a lowercase "0x" selects hexadecimal. "0x" with nothing after it leaves digits empty, so
  // the whole text goes on to the decimal parser below.
  const std::string_view digits = std::string_view(text).substr(0, 2) == "0x"
                                      ? std::string_view(text).substr(2)
                                      : std::string_view();
  if (!digits.empty()) {
    std::uint64_t value = 0;
    // from_chars in base 16 does not accept a "0x" prefix, which is why it was cut off. It also
    // stops quietly at the first character that is no digit, so the end is compared: "0x12g" is
    // refused. Values above INT64_MAX are refused too, and the result is not sign-extended:
    // "0x887A0026" gives 2289696806, not a negative number.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        value > static_cast<std::uint64_t>(INT64_MAX))
      return std::unexpected("knob values are integers: " + text);
    return static_cast<std::int64_t>(value);
  }
  // The sign is handled apart from the digits because the parser yields an unsigned magnitude:
  // "-12" is read as 12 and then negated. Limiting the magnitude to INT64_MAX keeps both the cast
  // and the negation from overflowing; the lowest 64-bit value is refused as a result.
  const bool negative = !text.empty() && text[0] == '-';
  auto magnitude = vorn::core::parse_u64(negative ? std::string_view(text).substr(1) : text);
  if (!magnitude || *magnitude > static_cast<std::uint64_t>(INT64_MAX))
    return std::unexpected("knob values are integers: " + text);
  const auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

// The common path for edits to the machine: the caller passes a closure that alters the Machine it
// is handed, or returns a SimError to refuse, and the outcome becomes an exit code.
int change(const vorn::sim::MachineChange& edit) {
  auto done = vorn::sim::modify_machine(edit);
  if (!done) return fail(done.error().message);
  return 0;
}

// The value is parsed before the edit starts, so a bad number never touches the machine. The
// knob's name is not checked here, so a misspelt one is stored as given.
int set_knob(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  auto value = parse_knob_value(args[1]);
  if (!value) return fail(value.error());
  return change([&](Machine& m) -> std::expected<void, SimError> {
    m.knobs[args[0]] = *value;
    return {};
  });
}

// Does not check whether the knob was set.
int clear_knob(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  return change([&](Machine& m) -> std::expected<void, SimError> {
    m.knobs.erase(args[0]);
    return {};
  });
}

// Serves both "plug" and "unplug". An unknown name is refused before anything is written; a
// monitor already in the wanted state is accepted.
int set_plugged(const std::vector<std::string>& args, bool plugged) {
  if (args.size() != 1) return usage();
  return change([&](Machine& m) -> std::expected<void, SimError> {
    auto* monitor = vorn::sim::find_monitor(m, args[0]);
    if (!monitor) return std::unexpected(SimError{"no monitor named " + args[0]});
    monitor->plugged = plugged;
    return {};
  });
}

using Args = const std::vector<std::string>&;
using vorn::sim::Hwnd;
namespace win32 = vorn::sim::win32;

// Each word brings its own leading space, so list_windows can append the result straight after the
// rectangle, and a window with no flags adds nothing.
std::string flags_text(const vorn::sim::WindowInfo& w) {
  std::string text;
  auto add = [&](bool on, const char* word) {
    if (on) text += std::string(" ") + word;
  };
  add(w.topmost(), "topmost");
  add(w.visible(), "visible");
  add(w.cloaked, "cloaked");
  add(w.ex_style & win32::kWsExToolWindow, "tool");
  add(w.ex_style & win32::kWsExNoActivate, "noactivate");
  add(w.ex_style & win32::kWsExAppWindow, "appwindow");
  return text;
}

// A name's position is the numeric value of its ShowState or DpiAwareness enumerator. named()
// turns the position into the enumerator and list_windows indexes the arrays the other way, so
// their order must match the enums.
constexpr const char* kShowNames[] = {"normal", "maximized", "minimized"};
constexpr const char* kAwarenessNames[] = {"unaware", "system", "per-monitor"};

// N is deduced from the array, so the loop covers it whatever its length. "system" is found at
// index 1 of kAwarenessNames and becomes the awareness with the value 1; text that matches no name
// gives an empty optional.
template <typename E, std::size_t N>
std::optional<E> named(const char* const (&names)[N], const std::string& text) {
  for (std::size_t i = 0; i < N; ++i)
    if (text == names[i]) return static_cast<E>(i);
  return std::nullopt;
}

std::expected<vorn::sim::ShowState, std::string> show_state(const std::string& text) {
  const auto show = named<vorn::sim::ShowState>(kShowNames, text);
  if (!show) return std::unexpected("a state is normal, maximized or minimized: " + text);
  return *show;
}

int list_windows(Args args) {
  if (!args.empty()) return usage();
  // Runs before the windows are read, so that the list reflects what it changes.
  vorn::sim::apply_due_requests();
  for (const vorn::sim::WindowInfo& w : vorn::sim::top_level_windows()) {
    const auto image = vorn::sim::query_full_process_image_name(w.process_id);
    // The output line is put together in pieces: this part for each listed window, the state part
    // where window_state has an answer, then the newline. A process whose image cannot be queried
    // shows as "?".
    std::printf("%s pid=%u image=%s class=%s title=\"%s\" rect=(%d,%d)-(%d,%d)%s",
                vorn::sim::handle_text(w.handle).c_str(), w.process_id,
                image ? image->c_str() : "?", w.class_name.c_str(), w.title.c_str(), w.rect.left,
                w.rect.top, w.rect.right, w.rect.bottom, flags_text(w).c_str());
    if (const auto state = vorn::sim::window_state(w.handle))
      std::printf(" state=%s normal=(%d,%d)-(%d,%d) dpi=%u awareness=%s%s%s",
                  kShowNames[static_cast<int>(state->show)], state->normal.left, state->normal.top,
                  state->normal.right, state->normal.bottom, state->dpi,
                  kAwarenessNames[static_cast<int>(state->awareness)],
                  state->restore_to_maximized ? " restore-to-maximized" : "",
                  state->hung ? " hung" : "");
    std::printf("\n");
  }
  return 0;
}

// Builds on parse_knob_value, so coordinates may also be hexadecimal: "0x10" is 16. The range
// check makes the narrowing cast lossless; 2147483648 is refused. The signature must stay that of
// ParseInt32, because kCommands passes this function to the input commands.
std::expected<std::int32_t, std::string> parse_coordinate(const std::string& text) {
  auto value = parse_knob_value(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX)
    return std::unexpected("coordinates are 32-bit integers: " + text);
  return static_cast<std::int32_t>(*value);
}

// Reads four words starting at index at, and checks itself that they exist, so callers can pass a
// position past the end. Edges come as left, top, right, bottom. Equal edges are allowed: "10 10
// 10 10" is an empty rectangle, while "10 10 5 20" is refused because 5 lies before 10.
std::expected<vorn::sim::Rect, std::string> parse_rect(Args args, std::size_t at) {
  if (at + 4 > args.size()) return std::unexpected("a rectangle takes <l> <t> <r> <b>");
  std::int32_t edges[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto edge = parse_coordinate(args[at + i]);
    if (!edge) return std::unexpected(edge.error());
    edges[i] = *edge;
  }
  if (edges[2] < edges[0] || edges[3] < edges[1])
    return std::unexpected("a rectangle's right and bottom are not before its left and top");
  return vorn::sim::Rect{edges[0], edges[1], edges[2], edges[3]};
}

// Two words place the cursor, none prints it, and any other count is wrong usage.
int cursor_command(Args args) {
  if (args.size() == 2) {
    auto x = parse_coordinate(args[0]);
    if (!x) return fail(x.error());
    auto y = parse_coordinate(args[1]);
    if (!y) return fail(y.error());
    if (auto placed = vorn::sim::set_cursor_pos(*x, *y); !placed)
      return fail("SetCursorPos failed: " + placed.error().to_display());
    return 0;
  }
  if (!args.empty()) return usage();
  auto position = vorn::sim::get_cursor_pos();
  if (!position) return fail("GetCursorPos failed: " + position.error().to_display());
  auto clip = vorn::sim::get_clip_cursor();
  if (!clip) return fail("GetClipCursor failed: " + clip.error().to_display());
  std::printf("position=(%d,%d) clip=(%d,%d)-(%d,%d)\n", position->x, position->y, clip->left,
              clip->top, clip->right, clip->bottom);
  return 0;
}

int clip_command(Args args) {
  // Left empty by "none", which asks clip_cursor to lift the clip.
  std::optional<vorn::sim::Rect> clip;
  if (args.size() == 4) {
    auto rect = parse_rect(args, 0);
    if (!rect) return fail(rect.error());
    clip = *rect;
  } else if (args.size() != 1 || args[0] != "none") {
    return usage();
  }
  if (auto done = vorn::sim::clip_cursor(clip); !done)
    return fail("ClipCursor failed: " + done.error().to_display());
  return 0;
}

// resolve_window answers 0 when nothing matches. Turning that into an error here means callers
// that get a value hold a nonzero handle.
std::expected<Hwnd, std::string> named_window(const std::string& text) {
  const Hwnd window = vorn::sim::resolve_window(text);
  if (window == 0) return std::unexpected("no window " + text);
  return window;
}

// Searches the active monitors alone, so a monitor that is part of the machine but not active gets
// the same error as an unknown name.
std::expected<vorn::sim::Rect, std::string> monitor_rect(const std::string& name) {
  auto machine = vorn::sim::read_machine();
  if (!machine) return std::unexpected(machine.error().message);
  for (const vorn::sim::Monitor* monitor : vorn::sim::active_monitors(*machine))
    if (monitor->name == name) return vorn::sim::desktop_rect(*monitor);
  return std::unexpected("no active monitor named " + name);
}

// Works in two phases: the loop gathers all options into spec, state and normal, and the window is
// created after it. A bad option therefore returns before anything has been opened. spec describes
// the window to create; state is applied afterwards, because set_up_window needs the new handle.
int open_window(Args args) {
  if (args.empty()) return usage();
  vorn::sim::SimulatedWindow spec;
  spec.name = args[0];
  spec.image = "C:\\Program Files\\Simulated\\app.exe";
  spec.class_name = "SimulatedWindow";
  vorn::sim::WindowState state;
  std::optional<vorn::sim::Rect> normal;
  // Records that a position was given, since spec.rect alone cannot tell an omitted rectangle from
  // an empty one.
  bool placed = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Options that take one value test this in their condition, so such an option at the very end
    // matches no branch and gives the usage text.
    const bool has_value = i + 1 < args.size();
    if (option == "--rect") {
      auto rect = parse_rect(args, i + 1);
      if (!rect) return fail(rect.error());
      spec.rect = *rect;
      placed = true;
      // Skips the four edges; the loop's own increment then reaches the next option. With --rect
      // at index 1 the edges are 2 to 5, i becomes 5 and the next round starts at 6.
      i += 4;
    } else if (option == "--monitor" && has_value) {
      // Moves i onto the value, so the next round continues after it. --monitor and --rect both
      // write spec.rect, and the later one wins.
      auto rect = monitor_rect(args[++i]);
      if (!rect) return fail(rect.error());
      spec.rect = *rect;
      placed = true;
    } else if (option == "--class" && has_value) {
      spec.class_name = args[++i];
    } else if (option == "--title" && has_value) {
      spec.title = args[++i];
    } else if (option == "--image" && has_value) {
      spec.image = args[++i];
    } else if (option == "--child-of" && has_value) {
      // The parent is looked up at once, so it must already be open.
      auto parent = named_window(args[++i]);
      if (!parent) return fail(parent.error());
      spec.parent = *parent;
    } else if (option == "--topmost") {
      spec.ex_style |= win32::kWsExTopmost;
    } else if (option == "--tool") {
      spec.ex_style |= win32::kWsExToolWindow;
    } else if (option == "--noactivate") {
      spec.ex_style |= win32::kWsExNoActivate;
    } else if (option == "--appwindow") {
      spec.ex_style |= win32::kWsExAppWindow;
    } else if (option == "--hidden") {
      // The other style flags add a bit; this one takes the visible bit away from the default
      // style.
      spec.style &= ~win32::kWsVisible;
    } else if (option == "--cloaked") {
      spec.cloaked = true;
    } else if (option == "--state" && has_value) {
      const auto show = show_state(args[++i]);
      if (!show) return fail(show.error());
      state.show = *show;
    } else if (option == "--normal") {
      auto rect = parse_rect(args, i + 1);
      if (!rect) return fail(rect.error());
      normal = *rect;
      i += 4;
    } else if (option == "--restore-to-maximized") {
      state.restore_to_maximized = true;
    } else if (option == "--dpi-awareness" && has_value) {
      const auto awareness = named<vorn::sim::DpiAwareness>(kAwarenessNames, args[++i]);
      if (!awareness) return fail("an awareness is unaware, system or per-monitor: " + args[i]);
      state.awareness = *awareness;
    } else if (option == "--delay-ms" && has_value) {
      const auto delay = parse_knob_value(args[++i]);
      // The upper limit makes the cast below lossless. args[i] in the message is already the
      // value, because i was advanced when it was read.
      if (!delay || *delay < 0 || *delay > UINT32_MAX)
        return fail("a delay is milliseconds: " + args[i]);
      state.reply_delay_ms = static_cast<std::uint32_t>(*delay);
    } else if (option == "--hung") {
      state.hung = true;
    } else {
      return usage();
    }
  }
  if (!placed) return fail("a window needs --monitor or --rect");
  // Later commands find a window by name, so a second one with the same name is refused.
  // resolve_window takes handles as well, so a name that reads as an open window's handle is
  // refused too.
  if (vorn::sim::resolve_window(spec.name) != 0) return fail("a window is named " + spec.name);
  auto opened = vorn::sim::open_simulated_window(spec);
  if (!opened) return fail(opened.error().to_display());
  // Without --normal the window's normal rectangle is the one it was opened with, so a window
  // opened maximized or minimized still has one.
  state.normal = normal.value_or(spec.rect);
  if (auto set_up = vorn::sim::set_up_window(*opened, state); !set_up)
    return fail(set_up.error().to_display());
  // The handle is printed once both steps have succeeded; scripts can pass it as <w> to the other
  // window commands.
  std::printf("%s\n", vorn::sim::handle_text(*opened).c_str());
  return 0;
}

// Turns a system call's result into an exit code: 0, or the error printed and 1.
int report(const std::expected<void, vorn::platform::SystemError>& done) {
  return done ? 0 : fail(done.error().to_display());
}

int window_command(Args args) {
  if (args.empty()) return usage();
  const std::string& verb = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Must come before the lookup below: the name given to "open" belongs to no window yet.
  if (verb == "open") return open_window(rest);
  if (rest.empty()) return usage();
  // The window is resolved before the verb is checked, so an unknown window is reported as such
  // even when the verb is misspelt. A branch whose word count does not fit is passed over and ends
  // in the usage text.
  auto window = named_window(rest[0]);
  if (!window) return fail(window.error());
  // Posts WM_CLOSE rather than removing the window here, so success means that the request was
  // posted.
  if (verb == "close" && rest.size() == 1)
    return report(vorn::sim::post_message(*window, win32::kWmClose, 0, 0));
  if (verb == "raise" && rest.size() == 1) return report(vorn::sim::raise_window(*window));
  if (verb == "move" && rest.size() == 5) {
    auto rect = parse_rect(rest, 1);
    if (!rect) return fail(rect.error());
    return report(vorn::sim::move_window(*window, *rect));
  }
  if ((verb == "hang" || verb == "unhang") && rest.size() == 1)
    return report(vorn::sim::set_window_hung(*window, verb == "hang"));
  if (verb == "state" && rest.size() == 2) {
    const auto show = show_state(rest[1]);
    if (!show) return fail(show.error());
    return report(vorn::sim::set_show_state(*window, *show));
  }
  if (verb == "reuse" && rest.size() == 3 && rest[1] == "--class")
    return report(vorn::sim::reuse_window(*window, rest[2]));
  if (verb == "post" && rest.size() >= 2 && rest.size() <= 4) {
    const auto message = vorn::sim::message_from_text(rest[1]);
    if (!message) return fail("not a message: " + rest[1]);
    // Omitted parameters stay 0. The words after the message fill wparam and then lparam: rest[2]
    // goes to parameters[0] and rest[3] to parameters[1], and the count check above keeps the
    // index within the array.
    std::int64_t parameters[2] = {0, 0};
    for (std::size_t i = 2; i < rest.size(); ++i) {
      auto value = parse_knob_value(rest[i]);
      if (!value) return fail("parameters are integers: " + rest[i]);
      parameters[i - 2] = *value;
    }
    // Parameters are read as signed numbers, so -1 as wparam is sent as 0xFFFFFFFFFFFFFFFF.
    return report(vorn::sim::post_message(
        *window, *message, static_cast<std::uint64_t>(parameters[0]), parameters[1]));
  }
  return usage();
}

// The session commands: each one what the user or the machine does.
template <void (*action)()>
int session_action(Args args) {
  if (!args.empty()) return usage();
  action();
  return 0;
}

// The action is a template argument, here as in session_action, so each instance is a plain
// function whose address fits Command::run; a capturing lambda would not convert.
template <void (*action)(std::uint32_t)>
int coded(Args args) {
  if (args.size() != 1) return usage();
  const auto code = parse_knob_value(args[0]);
  // The upper limit is the largest 32-bit value, so the cast below loses nothing. Codes may be
  // decimal or hexadecimal: "7" and "0x7" are the same.
  if (!code || *code < 0 || *code > 0xFFFFFFFF) return fail("not a code: " + args[0]);
  action(static_cast<std::uint32_t>(*code));
  return 0;
}

int switch_desktop(Args args) {
  // An empty name is treated as wrong usage, not as a desktop.
  if (args.size() != 1 || args[0].empty()) return usage();
  vorn::sim::switch_desktop(args[0]);
  return 0;
}

int screenshot(Args args) {
  if (args.size() != 2) return usage();
  // Takes the picture before touching the file, so an unknown monitor leaves an existing file as
  // it was.
  auto image = vorn::sim::screenshot(args[0], vorn::core::steady_clock());
  if (!image) return fail(image.error());
  auto written = vorn::sim::write_png(args[1], *image);
  if (!written) return fail(written.error());
  return 0;
}

// Ties a command word to its handler. run receives the words after the command word and returns
// the process's exit code.
struct Command {
  std::string_view word;
  int (*run)(Args args);
};

// One entry per command; each checks its own arguments.
constexpr Command kCommands[] = {
    {"reset", reset},
    {"show", show},
    {"set", set_knob},
    {"clear", clear_knob},
    {"plug", [](Args args) { return set_plugged(args, true); }},
    {"unplug", [](Args args) { return set_plugged(args, false); }},
    {"windows", list_windows},
    {"window", window_command},
    {"cursor", cursor_command},
    {"clip", clip_command},
    {"mouse", [](Args args) { return mouse_command(args, parse_coordinate); }},
    {"inject", [](Args args) { return inject_command(args, parse_coordinate); }},
    {"press", [](Args args) { return press_command(args, parse_coordinate); }},
    {"key", [](Args args) { return key_command(args); }},
    {"lock", session_action<vorn::sim::lock_session>},
    {"unlock", session_action<vorn::sim::unlock_session>},
    {"suspend", session_action<vorn::sim::suspend_machine>},
    {"resume", session_action<vorn::sim::resume_machine>},
    {"switch-desktop", switch_desktop},
    {"session-change", coded<vorn::sim::session_change>},
    {"power", coded<vorn::sim::power_broadcast>},
    {"tray", tray_command},
    {"explorer", explorer_command},
    {"meter", meter_command},
    {"screenshot", screenshot},
};

}  // namespace

int main(int argc, char** argv) {
  // Also guards the lines below: with at least two entries, argv[1] exists and argv + 2 is not
  // past argv + argc.
  if (argc < 2) return usage();
  const std::string_view word = argv[1];
  // For "vorn_simctl set k 5" word is "set" and args holds "k" and "5"; for a command word alone
  // args is empty.
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& command : kCommands)
    if (command.word == word) return command.run(args);
  // Reached when no entry has the word, since a match returns its handler's exit code directly.
  return usage();
}
