/*
 * Turns the words of a command into simulated mouse and keyboard input. Each command checks its
 * verb and argument count, converts numbers with the caller's parse function and names with the
 * lookup tables here, and calls the simulation after all of that has succeeded, so a rejected
 * command sends nothing. Physical input has no result to check, while injected input goes through
 * report(). The return values are exit codes: 0 for success, 1 for a bad value or a failed send, 2
 * for wrong usage.
 */
#include "input_commands.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "core/parse_int.h"
#include "sim/input.h"

namespace {

using vorn::sim::MouseButton;
using Args = const std::vector<std::string>&;

// The exit code follows from the text: a message that starts with "usage" gives 2, any other gives
// 1. Rewording a message's start can therefore change the code.
int bad(const std::string& message) {
  std::fprintf(stderr, "vorn_simctl: %s\n", message.c_str());
  return message.rfind("usage", 0) == 0 ? 2 : 1;
}

std::optional<MouseButton> button_named(std::string_view name) {
  if (name == "left") return MouseButton::kLeft;
  if (name == "right") return MouseButton::kRight;
  if (name == "middle") return MouseButton::kMiddle;
  if (name == "x1") return MouseButton::kX1;
  if (name == "x2") return MouseButton::kX2;
  return std::nullopt;
}

// Letters and digits need no table because their virtual-key codes equal the ASCII codes of the
// capital letter and the digit: "c" gives 'c' - 'a' + 'A' = 0x43. Capital letters are not accepted
// as input.
std::optional<std::uint32_t> key_named(std::string_view name) {
  using namespace vorn::sim::win32;
  if (name == "print-screen") return kVkSnapshot;
  if (name == "lwin") return kVkLWin;
  if (name == "rwin") return kVkRWin;
  if (name == "lshift") return kVkLShift;
  if (name == "rshift") return kVkRShift;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
    return static_cast<std::uint32_t>(name[0] - 'a' + 'A');
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<std::uint32_t>(name[0]);
  return std::nullopt;
}

int report(const std::expected<void, vorn::platform::SystemError>& sent) {
  if (!sent) return bad("SendInput failed: " + sent.error().to_display());
  return 0;
}

}  // namespace

int mouse_command(Args args, ParseInt32 parse) {
  if (args.empty()) return bad("usage: mouse move|down|up|click|wheel|hwheel|absolute ...");
  const std::string& verb = args[0];
  // Verb and count are tested together, so a known verb with the wrong number of words falls
  // through to the usage text at the end.
  if ((verb == "move" || verb == "absolute") && args.size() == 3) {
    auto x = parse(args[1]);
    if (!x) return bad(x.error());
    auto y = parse(args[2]);
    if (!y) return bad(y.error());
    if (verb == "move")
      vorn::sim::physical_mouse({*x, *y, 0, vorn::sim::win32::kMouseEventMove, 0});
    else
      vorn::sim::physical_mouse_absolute(*x, *y);
    return 0;
  }
  if ((verb == "down" || verb == "up" || verb == "click") && args.size() == 2) {
    const auto button = button_named(args[1]);
    if (!button) return bad("buttons are left, right, middle, x1 and x2: " + args[1]);
    // "click" passes both tests and so presses, then releases; "down" and "up" pass one each.
    if (verb != "up") vorn::sim::physical_mouse_button(*button, true);
    if (verb != "down") vorn::sim::physical_mouse_button(*button, false);
    return 0;
  }
  if ((verb == "wheel" || verb == "hwheel") && args.size() == 2) {
    auto delta = parse(args[1]);
    if (!delta) return bad(delta.error());
    // The wheel delta travels in an unsigned field, so a negative one wraps: -120 becomes
    // 0xFFFFFF88.
    vorn::sim::physical_mouse(
        {0, 0, static_cast<std::uint32_t>(*delta),
         verb == "wheel" ? vorn::sim::win32::kMouseEventWheel : vorn::sim::win32::kMouseEventHWheel,
         0});
    return 0;
  }
  return bad("usage: mouse move|down|up|click|wheel|hwheel|absolute ...");
}

int press_command(Args args, ParseInt32 parse) {
  if (args.size() != 2 && args.size() != 3)
    return bad("usage: press <x> <y> [left|right|middle|x1|x2]");
  auto x = parse(args[0]);
  if (!x) return bad(x.error());
  auto y = parse(args[1]);
  if (!y) return bad(y.error());
  const auto button = args.size() == 3 ? button_named(args[2]) : MouseButton::kLeft;
  // Reading args[2] is in range here, since the default button is always set and this can fail
  // just when a third word was given.
  if (!button) return bad("buttons are left, right, middle, x1 and x2: " + args[2]);
  // The move comes first so that the press and release land on the pixel.
  vorn::sim::physical_mouse_absolute(*x, *y);
  vorn::sim::physical_mouse_button(*button, true);
  vorn::sim::physical_mouse_button(*button, false);
  return 0;
}

int inject_command(Args args, ParseInt32 parse) {
  const std::size_t n = args.size();
  // The n < 4 test must come first: it keeps n - 2 from wrapping below zero. Four words are a
  // verb, a button, --extra and its value; "move" has five.
  if (n < 4 || args[n - 2] != "--extra") return bad("usage: inject ... --extra <value>");
  const auto extra = vorn::core::parse_u64(args[n - 1]);
  if (!extra) return bad("--extra takes an unsigned integer: " + args[n - 1]);
  if (args[0] == "move" && n == 5) {
    auto x = parse(args[1]);
    if (!x) return bad(x.error());
    auto y = parse(args[2]);
    if (!y) return bad(y.error());
    vorn::sim::MouseInputData input = vorn::sim::absolute_move_to(*x, *y);
    // absolute_move_to supplies the rest of the event; the caller's value is added before sending.
    input.extra_info = *extra;
    return report(vorn::sim::send_mouse_input(input));
  }
  if ((args[0] == "down" || args[0] == "up") && n == 4) {
    const auto button = button_named(args[1]);
    if (!button) return bad("buttons are left, right, middle, x1 and x2: " + args[1]);
    const bool down = args[0] == "down";
    return report(vorn::sim::send_mouse_input(
        {0, 0, vorn::sim::button_data(*button), vorn::sim::button_flags(*button, down), *extra}));
  }
  return bad("usage: inject move <x> <y> | down|up <button>, then --extra <value>");
}

int key_command(Args args) {
  if (args.size() != 2 || (args[0] != "down" && args[0] != "up" && args[0] != "press"))
    return bad("usage: key down|up|press <key>");
  const auto key = key_named(args[1]);
  if (!key)
    return bad("keys are print-screen, lwin, rwin, lshift, rshift, a-z and 0-9: " + args[1]);
  // As with mouse buttons, "press" passes both tests: down, then up.
  if (args[0] != "up") vorn::sim::physical_key(*key, true);
  if (args[0] != "down") vorn::sim::physical_key(*key, false);
  return 0;
}
