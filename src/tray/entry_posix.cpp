/*
 * Copies the process arguments into strings and returns tray_main's result.
 */
#include <string>
#include <vector>

#include "tray/tray_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return vorn::tray::tray_main(args);
}
