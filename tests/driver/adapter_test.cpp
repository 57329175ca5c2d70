/*
 * Drives the driver's device and adapter callbacks by hand against a fake framework host. The host
 * logs the calls it receives, returns whatever status a test has set, and keeps the adapter
 * capabilities it was given. A test therefore sets a status, calls a callback and compares both
 * the returned status and the log. The driver gets a section name under which nothing was created,
 * so opening a session ends without monitors.
 */
#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/object_scope.h"
#include "test_host.h"

namespace vorn::driver {
namespace {

using testing_host::TestHost;

class Adapter : public testing::Test {
 protected:
  test::ObjectScope scope_;
  TestHost host_;
  test::ManualClock clock_;
  // The driver is built from the host, the clock and a name made by the scope, so it has to be
  // declared after all three.
  Driver driver_{host_, clock_, scope_.name("VornAdapterTestNoSection")};
};

TEST_F(Adapter, DeviceAddRecordsTheDeviceAndReturnsTheInitializeStatus) {
  host_.device_initialize_status = static_cast<NtStatus>(0xC0000022);
  // The failure comes from the second call, so the log shows both: creation succeeded and its
  // device was then initialized.
  EXPECT_EQ(driver_.EvtDeviceAdd(), static_cast<NtStatus>(0xC0000022));
  EXPECT_EQ(host_.log(), (std::vector<std::string>{"device_create", "device_initialize"}));
}

TEST_F(Adapter, AFailedDeviceCreateIsReturnedBeforeInitialize) {
  host_.device_create_status = static_cast<NtStatus>(0xC000009A);
  EXPECT_EQ(driver_.EvtDeviceAdd(), static_cast<NtStatus>(0xC000009A));
  EXPECT_EQ(host_.log(), std::vector<std::string>{"device_create"});
}

TEST_F(Adapter, IsCreatedOnceWithItsCapabilitiesHoweverOftenTheDeviceEntersD0) {
  WdfDevice device = nullptr;
  ASSERT_EQ(host_.device_create(&device), kStatusSuccess);
  // The device was created directly on the host and not through EvtDeviceAdd, so the test fills in
  // the context's own handle.
  host_.device_context(device).device = device;
  EXPECT_EQ(driver_.EvtDeviceD0Entry(device), kStatusSuccess);
  EXPECT_EQ(driver_.EvtDeviceD0Entry(device), kStatusSuccess);
  // Two D0 entries leave one set of capabilities, so the second entry must notice the adapter that
  // the first one stored in the device context.
  ASSERT_EQ(host_.adapter_caps.size(), 1u);

  const DeviceState& state = host_.device_context(device);
  ASSERT_NE(state.adapter, nullptr);
  const DeviceState& adapter_state = host_.adapter_context(state.adapter);
  // The adapter's context carries both handles, so a callback that receives just the adapter can
  // still reach its device.
  EXPECT_EQ(adapter_state.device, device);
  EXPECT_EQ(adapter_state.adapter, state.adapter);

  const AdapterCaps& caps = host_.adapter_caps[0];
  EXPECT_EQ(caps.flags, 1u);
  EXPECT_EQ(caps.max_display_pipeline_rate, 0u);
  EXPECT_EQ(caps.max_monitors_supported, 16u);
  EXPECT_EQ(caps.endpoint_diagnostics.transmission_type, 3u);
  EXPECT_EQ(caps.endpoint_diagnostics.friendly_name, u"VORN Display");
  EXPECT_EQ(caps.endpoint_diagnostics.model_name, u"VORN IDD");
  EXPECT_EQ(caps.endpoint_diagnostics.manufacturer_name, u"VORN");
  EXPECT_EQ(caps.endpoint_diagnostics.hardware_version.major, 1u);
  EXPECT_EQ(caps.endpoint_diagnostics.firmware_version.major, 1u);
  EXPECT_EQ(caps.endpoint_diagnostics.firmware_version.minor, 0u);
  EXPECT_EQ(caps.endpoint_diagnostics.gamma_support, 1u);
  EXPECT_EQ(caps.static_desktop_reencode_frame_count, 0u);
}

TEST_F(Adapter, AFailedAdapterInitLeavesTheDeviceWithoutAdapterAndD0Succeeds) {
  WdfDevice device = nullptr;
  ASSERT_EQ(host_.device_create(&device), kStatusSuccess);
  host_.adapter_init_status = static_cast<NtStatus>(0xC0000001);
  EXPECT_EQ(driver_.EvtDeviceD0Entry(device), kStatusSuccess);
  // The failed init is visible solely through the null adapter, as the D0 entry itself reports
  // success.
  EXPECT_EQ(host_.device_context(device).adapter, nullptr);
}

TEST_F(Adapter, InitFinishedPassesAFailureOnAndOtherwiseOpensTheSession) {
  // This value points at no object, so a failed init has to return before the adapter's context is
  // read. The success case below passes a real object.
  const auto adapter = reinterpret_cast<IddCxAdapter>(0x1);
  EXPECT_EQ(driver_.EvtIddCxAdapterInitFinished(adapter, static_cast<NtStatus>(0xC0000185)),
            static_cast<NtStatus>(0xC0000185));
  // No section under the test's name: the session yields no monitor.
  IddCxAdapterObject object;
  EXPECT_EQ(driver_.EvtIddCxAdapterInitFinished(&object, kStatusSuccess), kStatusInvalidParameter);
  EXPECT_TRUE(host_.log().empty());
}

TEST_F(Adapter, OneLineCallbacks) {
  EXPECT_EQ(driver_.EvtIddCxAdapterCommitModes(nullptr), kStatusSuccess);
  EXPECT_EQ(driver_.EvtIddCxParseMonitorDescription(), static_cast<NtStatus>(0xC000000D));
}

}  // namespace
}  // namespace vorn::driver
