#include "display/display_config.h"

#include "core/utf.h"

namespace vorn::display {

std::string text_of(std::u16string_view units) {
  return core::utf16_to_utf8(units.substr(0, units.find(u'\0')));
}

}  // namespace vorn::display
