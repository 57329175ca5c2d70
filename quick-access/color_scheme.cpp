#include "quick-access/color_scheme.h"

namespace vorn::quick_access_qml {

void ColorScheme::set_scheme(Scheme scheme) {
  if (scheme == scheme_) return;
  scheme_ = scheme;
  emit scheme_changed();
}

}  // namespace vorn::quick_access_qml
