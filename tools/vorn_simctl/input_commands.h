#pragma once

// vorn_simctl's input commands (input_commands.cpp): physical mouse and keyboard input, and
// input another program injects.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

using ParseInt32 = std::expected<std::int32_t, std::string> (*)(const std::string& text);

// mouse move <dx> <dy> | mouse down|up|click <button> | mouse wheel|hwheel <delta> |
// mouse absolute <x> <y>
int mouse_command(const std::vector<std::string>& args, ParseInt32 parse);
// press <x> <y> [<button>]: physical input, an absolute move to the pixel and a click there
int press_command(const std::vector<std::string>& args, ParseInt32 parse);
// inject move <x> <y> --extra <value> | inject down|up <button> --extra <value>
int inject_command(const std::vector<std::string>& args, ParseInt32 parse);
// key down|up|press <key>
int key_command(const std::vector<std::string>& args);
