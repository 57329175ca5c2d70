#include "mapping/mapping_error.h"

#include <gtest/gtest.h>

#include "platform/system_error.h"

namespace vorn::mapping {
namespace {

TEST(MappingErrorText, NamesTheGroupOnlyWhenItHasOne) {
  const MappingError grouped = MappingError::for_group(3, "windows", "snapshot failed");
  EXPECT_EQ(grouped.to_display(), "group 3 windows: snapshot failed");
  EXPECT_EQ(
      grouped.to_debug(),
      R"(MappingError { stage: "windows", group_id: Some(3), message: "snapshot failed", cleanup_incomplete: false, retryable: false })");

  const MappingError plain("windows", "snapshot \"failed\"");
  EXPECT_EQ(plain.to_display(), "windows: snapshot \"failed\"");
  EXPECT_EQ(
      plain.to_debug(),
      R"(MappingError { stage: "windows", group_id: None, message: "snapshot \"failed\"", cleanup_incomplete: false, retryable: false })");
}

TEST(MappingErrorRollback, AppendsTheUndoFailureAndKeepsTheRest) {
  MappingError error = MappingError::for_group(2, "first-frame", "renderer did not present");
  error.retryable = true;
  error.note_rollback_failure(MappingError("stop", "device close failed; section busy"));
  EXPECT_EQ(error.stage, "first-frame");
  EXPECT_EQ(error.group_id, 2u);
  EXPECT_TRUE(error.retryable);
  EXPECT_TRUE(error.cleanup_incomplete);
  EXPECT_EQ(error.message,
            "renderer did not present; rollback was incomplete: stop: device close failed; "
            "section busy");

  MappingError text_marked = MappingError::topology("virtual displays were not ready");
  text_marked.note_rollback_text("SwDeviceClose failed");
  EXPECT_TRUE(text_marked.cleanup_incomplete);
  EXPECT_EQ(text_marked.to_display(),
            "topology: virtual displays were not ready; rollback was incomplete: SwDeviceClose "
            "failed");
  EXPECT_EQ(cleanup_incomplete_suffix("renderer join failed"),
            "; cleanup was incomplete: renderer join failed");
}

TEST(MappingErrorKinds, CancelledAndDeviceErrorsCarryTheirFixedStages) {
  EXPECT_EQ(MappingError::cancelled().to_display(), "cancelled: mapping startup was cancelled");
  std::atomic<bool> cancel{false};
  EXPECT_EQ(MappingError::cancelled_if(cancel), std::nullopt);
  cancel = true;
  EXPECT_EQ(MappingError::cancelled_if(cancel), MappingError::cancelled());

  const platform::SystemError denied = platform::SystemError::win32(5);
  const MappingError device = MappingError::from_device_error(denied);
  EXPECT_EQ(device.to_display(), "device: " + denied.to_display());
  EXPECT_TRUE(device.message.ends_with("(0x80070005)"));
  EXPECT_EQ(device.group_id, std::nullopt);
}

}  // namespace
}  // namespace vorn::mapping
