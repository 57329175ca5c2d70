/*
 * Pins down the small values the controller's records are made of: start kinds, desktop events,
 * the packed desktop word and the capture texts. The tests compare numbers as well as names, so a
 * reordered enum fails here.
 */
#include "mapping/controller_records.h"

#include <gtest/gtest.h>

namespace vorn::mapping {
namespace {

TEST(StartKind, EveryValueFromTwoUpIsAReconnect) {
  EXPECT_EQ(start_kind(0), StartKind::User);
  EXPECT_EQ(start_kind(1), StartKind::Restart);
  EXPECT_EQ(start_kind(2), StartKind::Reconnect);
  EXPECT_EQ(start_kind(3), StartKind::Reconnect);
  EXPECT_EQ(start_kind(255), StartKind::Reconnect);
}

TEST(DesktopEventRecord, ValuesAndNamesFollowTheMonitorsOrder) {
  const std::pair<DesktopEvent, std::string_view> events[] = {
      {DesktopEvent::Locked, "Locked"},
      {DesktopEvent::Unlocked, "Unlocked"},
      {DesktopEvent::Suspended, "Suspended"},
      {DesktopEvent::Resumed, "Resumed"},
      {DesktopEvent::Switched, "Switched"},
      {DesktopEvent::Rechecked, "Rechecked"},
      {DesktopEvent::MonitorFailed, "MonitorFailed"}};
  // Counts up along the table, so the events must be numbered from 0 without a gap in exactly the
  // order listed.
  std::uint8_t value = 0;
  for (const auto& [event, name] : events) {
    EXPECT_EQ(static_cast<std::uint8_t>(event), value++) << name;
    EXPECT_EQ(desktop_event_name(event), name);
  }
}

// 41 * 2 + 1 is 83 and reads as capture allowed at revision 41; 82 has the same revision with bit
// 0 clear.
TEST(DesktopStateWord, BitZeroIsCaptureAndTheRestTheRevision) {
  DesktopRevision word{41 * 2 + 1};
  EXPECT_EQ(read_desktop_state(&word), (DesktopState{true, 41}));
  word = 41 * 2;
  EXPECT_EQ(read_desktop_state(&word), (DesktopState{false, 41}));
  // Without a monitor capture is always allowed, at revision 0.
  EXPECT_EQ(read_desktop_state(nullptr), (DesktopState{true, 0}));
}

TEST(SunshineCaptureRecord, ScriptTexts) {
  EXPECT_EQ(static_cast<int>(SunshineCapture::Auto), 0);
  EXPECT_EQ(static_cast<int>(SunshineCapture::Wgc), 1);
  EXPECT_EQ(sunshine_capture_text(SunshineCapture::Auto), "auto");
  EXPECT_EQ(sunshine_capture_text(SunshineCapture::Wgc), "wgc");
}

}  // namespace
}  // namespace vorn::mapping
