#include <gtest/gtest.h>

#include <cstdio>

#include "core/ipv4_text.h"
#include "ui/lan_address.h"

namespace vorn::ui {
namespace {

// The machine's own adapters (Wine's under Wine): whatever they are, the
// lookup ends with an address, nothing or one of its error texts.
TEST(LanAddressTest, TheMachinesOwnAdaptersGiveAnAddressNothingOrAnErrorText) {
  const auto result = select_lan_ipv4_address();
  if (result.has_value()) {
    if (result->has_value()) {
      EXPECT_TRUE(is_usable_ipv4(**result)) << core::dotted_ipv4(**result);
      std::printf("chosen: %s\n", core::dotted_ipv4(**result).c_str());
    } else {
      std::printf("no address\n");
    }
  } else {
    const std::string& text = result.error();
    std::printf("error: %s\n", text.c_str());
    EXPECT_TRUE(text.starts_with("Couldn’t size the network adapter list: ") ||
                text.starts_with("Couldn’t enumerate network adapters: ") ||
                text == "The network adapter list changed repeatedly while it was being read")
        << text;
  }
}

}  // namespace
}  // namespace vorn::ui
