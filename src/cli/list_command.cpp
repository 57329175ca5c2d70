/*
 * Prints the displays as tab-separated lines, in the order the display list gives them. The lines
 * are gathered and written in one call, so a failed listing prints nothing.
 */
#include "cli/list_command.h"

#include "platform/console.h"

namespace vorn::cli {

std::string list_line(const display::Display& d) {
  // Widened before subtracting, so edges far apart cannot overflow a narrower type: left -1920 and
  // right 0 give 1920.
  const std::int64_t width = std::int64_t{d.rect.right} - d.rect.left;
  const std::int64_t height = std::int64_t{d.rect.bottom} - d.rect.top;
  using std::to_string;
  // A display without a sunshine id shows "-", and the last field can hold two words, as in
  // "primary virtual".
  return "id=" + d.id + "\tname=" + d.name + "\tdevice=" + d.device_name +
         "\tconnector=" + to_string(d.connector_index) +
         "\tsunshine=" + d.sunshine_id.value_or("-") + "\trect=" + to_string(d.rect.left) + "," +
         to_string(d.rect.top) + "," + to_string(width) + "," + to_string(height) +
         "\tnative=" + to_string(d.native_width) + "x" + to_string(d.native_height) +
         "\trefresh=" + to_string(d.refresh_numerator) + "/" + to_string(d.refresh_denominator) +
         "\t" + (d.primary ? "primary " : "") + (d.virtual_display ? "virtual" : "physical") + "\n";
}

CommandResult run_list() {
  auto displays = display::list_displays();
  if (!displays) return std::unexpected(CommandError::from(displays.error()));
  std::string out;
  for (const display::Display& d : *displays) out += list_line(d);
  platform::write_stdout(out);
  return {};
}

}  // namespace vorn::cli
