/*
 * Checks how one virtual display entry becomes the single mode the driver reports. FillSignalInfo
 * turns the entry and a divider into signal timings, and the two query callbacks hand those
 * timings out as a monitor mode or a target mode. The fixture puts the entry into the monitor's
 * state, which is where the callbacks find it. A call with an empty buffer asks for the count
 * alone.
 */
#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "test_host.h"

namespace vorn::driver {
namespace {

using testing_host::TestHost;

const VirtualDisplayEntry k1080p5994{0, 1920, 1080, 60000, 1001};

TEST(FillSignalInfo, DescribesTheEntrysOneModeWithoutBlanking) {
  const SignalInfo signal = FillSignalInfo(k1080p5994, 1);
  EXPECT_EQ(signal.pixel_rate, 124291708u);  // 1920 × 1080 × 60000 / 1001, truncated
  // The line rate is 1080 × 60000 over 1001, and the fraction is kept as it is, not rounded.
  EXPECT_EQ(signal.h_sync_freq, (Rational{64800000, 1001}));
  EXPECT_EQ(signal.v_sync_freq, (Rational{60000, 1001}));
  EXPECT_EQ(signal.active_width, 1920u);
  EXPECT_EQ(signal.active_height, 1080u);
  EXPECT_EQ(signal.total_width, 1920u);
  EXPECT_EQ(signal.total_height, 1080u);
  EXPECT_EQ(signal.video_standard, 255u);
  EXPECT_EQ(signal.v_sync_freq_divider, 1u);
  EXPECT_EQ(signal.scan_line_ordering, 1u);
}

TEST(FillSignalInfo, ComputesThePixelRateIn64Bits) {
  // The product is 2^28 × 1000. In 32 bits it would wrap to 2147483648.
  EXPECT_EQ(FillSignalInfo({0, 16384, 16384, 1000, 1}, 0).pixel_rate, 268435456000u);
}

class MonitorModes : public testing::Test {
 protected:
  void SetUp() override { monitor_.state.entry = k1080p5994; }
  TestHost host_;
  test::ManualClock clock_;
  Driver driver_{host_, clock_};
  IddCxMonitorObject monitor_;
};

TEST_F(MonitorModes, ACountQueryReportsOneModeAndWritesNothing) {
  std::uint32_t count = 0;
  // An index the driver would not report, so a write during the count query would show.
  std::uint32_t preferred = 77;
  EXPECT_EQ(driver_.EvtIddCxMonitorGetDefaultDescriptionModes(&monitor_, {}, &count, &preferred),
            kStatusSuccess);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(preferred, 77u);
  count = 0;
  EXPECT_EQ(driver_.EvtIddCxMonitorQueryTargetModes(&monitor_, {}, &count), kStatusSuccess);
  EXPECT_EQ(count, 1u);
}

TEST_F(MonitorModes, TheMonitorModeIsTheDriversWithDividerZero) {
  // One slot more than needed: the second must keep its initial value.
  MonitorMode modes[2]{};
  std::uint32_t count = 0;
  std::uint32_t preferred = 77;
  EXPECT_EQ(driver_.EvtIddCxMonitorGetDefaultDescriptionModes(&monitor_, modes, &count, &preferred),
            kStatusSuccess);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(preferred, 0u);
  EXPECT_EQ(modes[0].origin, 2u);
  EXPECT_EQ(modes[0].signal, FillSignalInfo(k1080p5994, 0));
  EXPECT_EQ(modes[1].signal, SignalInfo{});
}

TEST_F(MonitorModes, TheTargetModeHasDividerOneAndNoBandwidth) {
  TargetMode modes[1]{};
  // Starts nonzero, so the zero expected below proves that the callback writes the field.
  modes[0].required_bandwidth = 5;
  std::uint32_t count = 0;
  EXPECT_EQ(driver_.EvtIddCxMonitorQueryTargetModes(&monitor_, modes, &count), kStatusSuccess);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(modes[0].signal, FillSignalInfo(k1080p5994, 1));
  EXPECT_EQ(modes[0].required_bandwidth, 0u);
}

}  // namespace
}  // namespace vorn::driver
