#pragma once

// vorn_simctl's shell commands (shell_commands.cpp): the notification area's icons, Explorer,
// and the taskbar meter.

#include <string>
#include <vector>

// tray icons | tray click select|key-select|context [--at <x> <y>]
int tray_command(const std::vector<std::string>& args);
// explorer stop|start|restart
int explorer_command(const std::vector<std::string>& args);
// meter click left|right | meter png <path>
int meter_command(const std::vector<std::string>& args);
