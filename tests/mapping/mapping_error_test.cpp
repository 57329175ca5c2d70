/*
 * Pins the wording and the flags of mapping errors, which other tests and logs show as text.
 * Errors are built directly, through the fixed constructors for cancellation and topology, or by
 * converting device and topology errors; the tests then compare their display text, debug text or
 * fields. Adding a rollback failure changes an existing error in place, and the tests check which
 * parts stay untouched.
 */
#include "mapping/mapping_error.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/system_error.h"

namespace vorn::mapping {
namespace {

TEST(MappingErrorText, NamesTheGroupOnlyWhenItHasOne) {
  // The display text puts "group 3 " before the stage, and the debug text shows the optional id as
  // Some(3) or None.
  const MappingError grouped = MappingError(MappingStage::Windows, 3, "snapshot failed");
  EXPECT_EQ(grouped.to_display(), "group 3 windows: snapshot failed");
  EXPECT_EQ(
      grouped.to_debug(),
      R"(MappingError { stage: "windows", group_id: Some(3), message: "snapshot failed", cleanup_incomplete: false, retryable: false })");

  // The quotes inside the message stay as they are in the display text and are escaped in the
  // debug text.
  const MappingError plain(MappingStage::Windows, "snapshot \"failed\"");
  EXPECT_EQ(plain.to_display(), "windows: snapshot \"failed\"");
  EXPECT_EQ(
      plain.to_debug(),
      R"(MappingError { stage: "windows", group_id: None, message: "snapshot \"failed\"", cleanup_incomplete: false, retryable: false })");
}

TEST(MappingErrorRollback, AppendsTheUndoFailureAndKeepsTheRest) {
  MappingError error = MappingError(MappingStage::FirstFrame, 2, "renderer did not present");
  error.retryable = true;
  // The second error is folded into the message as its display text, so its stage "stop" survives
  // only there. The first error keeps its stage, group and retry flag, and cleanup_incomplete
  // becomes true.
  error.note_rollback_failure(
      MappingError(MappingStage::Stop, "device close failed; section busy"));
  EXPECT_EQ(error.stage, MappingStage::FirstFrame);
  EXPECT_EQ(error.group_id, 2u);
  EXPECT_TRUE(error.retryable);
  EXPECT_TRUE(error.cleanup_incomplete);
  EXPECT_EQ(error.message,
            "renderer did not present; rollback was incomplete: stop: device close failed; "
            "section busy");

  MappingError text_marked = MappingError::topology("virtual displays were not ready");
  // Plain text is appended after the same phrase but without a stage name in front, since it does
  // not come from an error with a stage.
  text_marked.note_rollback_text("SwDeviceClose failed");
  EXPECT_TRUE(text_marked.cleanup_incomplete);
  EXPECT_EQ(text_marked.to_display(),
            "topology: virtual displays were not ready; rollback was incomplete: SwDeviceClose "
            "failed");
}

TEST(MappingErrorKinds, CancelledAndDeviceErrorsCarryTheirFixedStages) {
  EXPECT_EQ(MappingError::cancelled().to_display(), "cancelled: mapping startup was cancelled");
  std::atomic<bool> cancel{false};
  // A clear flag gives no error, so callers can test the result and return it as it is.
  EXPECT_EQ(MappingError::cancelled_if(cancel), std::nullopt);
  cancel = true;
  EXPECT_EQ(MappingError::cancelled_if(cancel), MappingError::cancelled());

  const platform::SystemError denied = platform::SystemError::win32(5);
  const MappingError device = MappingError::from_device_error(denied);
  EXPECT_EQ(device.to_display(), "device: " + denied.to_display());
  // Win32 error 5 appears as an HRESULT: 0x80070000 combined with 5 gives 0x80070005.
  EXPECT_TRUE(device.message.ends_with("(0x80070005)"));
  EXPECT_EQ(device.group_id, std::nullopt);
}

TEST(MappingErrorStage, PrintsEveryStageUnderItsFixedName) {
  // The names are written out by hand, so a stage added to the enum is not covered until it gets a
  // row here.
  const std::pair<MappingStage, std::string_view> names[] = {
      {MappingStage::Plan, "plan"},
      {MappingStage::Mode, "mode"},
      {MappingStage::Cancelled, "cancelled"},
      {MappingStage::Target, "target"},
      {MappingStage::SessionGate, "session-gate"},
      {MappingStage::Windows, "windows"},
      {MappingStage::Device, "device"},
      {MappingStage::Topology, "topology"},
      {MappingStage::FirstFrame, "first-frame"},
      {MappingStage::Renderer, "renderer"},
      {MappingStage::RendererStop, "renderer-stop"},
      {MappingStage::Recovery, "recovery"},
      {MappingStage::WindowScanner, "window-scanner"},
      {MappingStage::Stop, "stop"},
      {MappingStage::Remove, "remove"},
      {MappingStage::TopologyRestore, "topology-restore"},
  };
  for (const auto& [stage, name] : names) {
    EXPECT_EQ(stage_name(stage), name);
    EXPECT_EQ(MappingError(stage, "m").to_display(), std::string(name) + ": m");
  }
}

TEST(MappingErrorStage, TopologyFailuresKeepTheirGroupAndRetryFlag) {
  using topology::TopologyError;
  // The kind of a topology error selects the mapping stage: Recovery becomes "recovery" and Mode
  // becomes "mode". Group and message carry over, and the retry flag is set here to show that it
  // does too.
  TopologyError changed = TopologyError::for_group(TopologyError::Kind::Recovery, 2, "changed");
  changed.retryable = true;
  const MappingError recovery = MappingError::from_topology(changed);
  EXPECT_EQ(recovery.to_display(), "group 2 recovery: changed");
  EXPECT_TRUE(recovery.retryable);
  EXPECT_FALSE(recovery.cleanup_incomplete);

  // Group 0 is a real group; the conversion must not take a zero id for a missing one.
  EXPECT_EQ(MappingError::from_topology(
                TopologyError::for_group(TopologyError::Kind::Mode, 0, "no such mode")),
            MappingError(MappingStage::Mode, 0, "no such mode"));
  EXPECT_EQ(MappingError::from_topology(TopologyError::topology("late")),
            MappingError::topology("late"));
  // Cancellation during the topology work has to look the same as cancellation noticed elsewhere,
  // so both give one and the same error.
  EXPECT_EQ(MappingError::from_topology(TopologyError::cancelled()), MappingError::cancelled());
}

}  // namespace
}  // namespace vorn::mapping
