#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "virtual_display/software_device.h"

namespace vorn::virtual_display {
namespace {

// Wine has no software-device functions: creation fails cleanly with the lookup's error.
TEST(SystemSoftwareDevice, FailsCleanlyWhereThePlatformLacksSoftwareDevices) {
  std::atomic<bool> cancel{false};
  test::ManualClock clock;
  auto device = create_virtual_display(cancel, clock, system_software_device());
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x8007007Fu) << device.error().to_display();
}

}  // namespace
}  // namespace vorn::virtual_display
