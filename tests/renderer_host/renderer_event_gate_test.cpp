/*
 * Drives a gate between a renderer's reports and a recording sink, and checks which notices get
 * through and in what order. Reports made before open are held and delivered by open; after it
 * they go straight on. Each delivered notice carries the gate's group id and sequence, and a gate
 * made later in the process has a larger sequence.
 */
#include "renderer_host/renderer_event_gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn::renderer_host {
namespace {

RendererNotice fps(std::uint32_t n) { return {RendererNotice::FrameRate{n}}; }

class GateFixture : public testing::Test {
 protected:
  GroupNoticeSink sink() {
    // The lambda holds its own reference to the vector, so the sink stays valid for as long as a
    // gate keeps it.
    return [events = events_](GroupNotice notice) { events->push_back(std::move(notice)); };
  }
  // The notices that reached the sink, with the gate sequence they carried.
  std::vector<GroupNotice> notices() const { return *events_; }

  std::shared_ptr<std::vector<GroupNotice>> events_ = std::make_shared<std::vector<GroupNotice>>();
};

TEST_F(GateFixture, BufferedNoticesArriveOnOpenBeforeLaterOnes) {
  RendererEventGate gate(sink(), 4);
  gate.report(fps(30));
  gate.report({RendererNotice::Error{"capture failed"}});
  EXPECT_TRUE(events_->empty());
  gate.open();
  gate.report({RendererNotice::TopologyLost{}});

  const auto got = notices();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].notice, fps(30));
  EXPECT_EQ(got[1].notice, (RendererNotice{RendererNotice::Error{"capture failed"}}));
  EXPECT_EQ(got[2].notice, (RendererNotice{RendererNotice::TopologyLost{}}));
  for (const auto& n : got) {
    EXPECT_EQ(n.group_id, 4u);
    EXPECT_EQ(n.sequence, gate.sequence());
  }
}

// Closing throws away the held notice 1 as well as refusing notice 2, so opening again delivers
// neither and just notice 3 arrives.
TEST_F(GateFixture, ClosedGateDropsNoticesEvenWhenReopened) {
  RendererEventGate gate(sink(), 1);
  gate.report(fps(1));
  gate.close();
  gate.report(fps(2));
  gate.open();
  gate.report(fps(3));
  const auto got = notices();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].notice, fps(3));
}

TEST_F(GateFixture, LaterAttemptsCarryLargerSequences) {
  RendererEventGate earlier(sink(), 0);
  RendererEventGate later(sink(), 0);
  EXPECT_GT(later.sequence(), earlier.sequence());
  earlier.open();
  later.open();
  earlier.report(fps(60));
  later.report(fps(59));
  const auto got = notices();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_LT(got[0].sequence, got[1].sequence);
}

}  // namespace
}  // namespace vorn::renderer_host

namespace vorn::renderer_host {
namespace {

TEST(GateSequence, FirstGateOfAProcessHasSequenceOne) {
  // A freshly started process (not a fork of this one), so no earlier test took a number.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report back through its exit status alone, so 0 stands for a sequence of 1 and 1
  // for anything else.
  EXPECT_EXIT(
      {
        RendererEventGate gate([](GroupNotice) {}, 0);
        std::exit(gate.sequence() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn::renderer_host
