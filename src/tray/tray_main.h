#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vorn::tray {

// The open-window flag from the program's arguments (the first is the program path): none or
// "--open" opens the window, "--background" keeps it hidden. Anything else, and any second
// argument, is "unsupported VORN tray argument: " and that argument.
std::expected<bool, std::string> parse_tray_args(std::span<const std::string> args);

// The start-up error box: "VORN could not start.", a blank line and the error.
void show_startup_error(std::string_view error);

// The tray program: 0 after the UI ran or the request was handed on, 1 after a start-up error,
// which is logged and shown in the box.
int tray_main(std::span<const std::string> args);

}  // namespace vorn::tray
