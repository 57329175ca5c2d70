/*
 * Cuts fixed-array texts at their NUL and forwards the system's driver identity read.
 */
#include "display/display_config.h"

#include "core/utf.h"
#include "display/internal/system_display_config.h"

namespace vorn::display {

std::string text_of(std::u16string_view units) {
  // Without a NUL, find gives npos and the whole text is kept.
  return core::utf16_to_utf8(units.substr(0, units.find(u'\0')));
}

namespace internal {

std::expected<std::vector<driver_protocol::DriverIdentity>, std::string>
SystemDisplayConfig::read_driver_identities() {
  return driver_protocol::read_driver_identities();
}

}  // namespace internal
}  // namespace vorn::display
