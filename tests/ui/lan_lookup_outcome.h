#pragma once

#include <string>

#include "core/ipv4_text.h"
#include "ui/lan_address.h"

namespace vorn::ui {

using LanLookup = std::expected<std::optional<Ipv4Address>, std::string>;

// A lookup as one comparable text: the chosen address, "nothing", or "error: " and the text.
inline std::string lan_lookup_outcome(const LanLookup& lookup) {
  if (!lookup) return "error: " + lookup.error();
  return lookup->has_value() ? core::dotted_ipv4(**lookup) : "nothing";
}

}  // namespace vorn::ui
