/*
 * Tests how copy_source_frame brings a captured frame into the source texture: by copying nothing,
 * only the changed regions, or the whole texture. Each row of a table holds a scripted frame, two
 * switches and the expected action, region list and counters, and one test body runs them all. The
 * frame goes through a scripted duplication, and the graphics log then shows which copies were
 * really made, so the counters are checked against the row and the copies against the log. The
 * frames measure 100 by 50 pixels, which is where the areas in the table come from.
 */
#include <gtest/gtest.h>

#include "gpu_renderer/frame_loop.h"
#include "scripted_graphics.h"

namespace vorn::gpu_renderer {
namespace {

using testing::changed_frame;
using testing::ScriptedFrame;
using testing::ScriptedGraphics;

// One frame is copied per row, so frames is 1, and either full_fallbacks or partial is 1 with it.
// A frame without changes counts as partial. The field copied is in pixels, and rects stays 0 for
// a whole copy even when the regions are known.
struct Counters {
  std::uint64_t frames, full_fallbacks, partial, rects, copied;
};

struct PlanCase {
  // Becomes part of the test's name, so it has to be unique and may hold only letters, digits and
  // underscores.
  const char* name;
  ScriptedFrame frame;
  // Forces a whole copy however little has changed: the row that sets it has one dirty corner of
  // 100 pixels and still expects 5000.
  bool copy_whole = false;
  // A rebuilt source texture holds nothing from earlier frames, so copying only the changes would
  // leave the rest of it without valid content.
  bool rebuilt = false;
  // The areas of the regions are added up, and half the frame or more means a whole copy: 50 x 50
  // = 2500 of 5000 pixels is Whole, 49 x 50 = 2450 is Regions. Overlaps are not subtracted: two
  // regions of 30 x 50 add up to 3000 and give Whole, although together they cover only 40 x 50 =
  // 2000.
  CopyAction action;
  // Says whether the region list can be used, which is separate from what was copied. It is true
  // beside a whole copy when the list is sound but its area too large, as in half_the_frame. It is
  // false when the whole copy was forced or the list could not be read or trusted to fit.
  bool has_regions;
  // Destinations of moves come first, then dirty rectangles, each region once. In
  // duplicates_skipped, one move and three dirty rectangles shrink to two regions of 100 pixels
  // each, so 200 are copied.
  RegionList regions;  // checked when has_regions
  Counters counters;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

ScriptedFrame with_metadata(ScriptedFrame frame, std::uint32_t bytes) {
  // Changes only the announced size, so it can disagree with the rectangles. Exactly 1 << 20 bytes
  // are still read, while one more byte means a whole copy. 16 bytes are too few for two
  // rectangles and also mean a whole copy, but 64 bytes with no rectangles mean that nothing
  // changed.
  frame.info.total_metadata_buffer_size = bytes;
  return frame;
}

ScriptedFrame with_rects_failing(ScriptedFrame frame) {
  // Strikes when the rectangles are read, not at the acquire, which the test body requires to
  // succeed. The changes are then unknown, so the whole texture has to be copied.
  frame.rects_result = 0x80004005;
  return frame;
}

// Makes regions of one pixel, 100 to a row: number 127 is (27, 1)-(28, 2). Within the frame's 50
// rows none repeats or overlaps, so 128 of them count as 128 rectangles and 128 pixels. That is
// the longest list copied by regions; 129 give a whole copy, however small their area.
std::vector<Region> pixels(int count) {
  std::vector<Region> list;
  for (int i = 0; i < count; ++i)
    list.push_back(Region{i % 100, i / 100, i % 100 + 1, i / 100 + 1});
  return list;
}

RegionList pixel_regions(int count) { return pixels(count); }

const Region kCorner{0, 0, 10, 10};
// The destination is 10 by 10 and does not touch kCorner, so the two add up to 200 pixels. Rows
// expect only the destination to be copied, since the acquired texture already shows the result of
// the move.
const MoveRect kMove{40, 0, Region{20, 0, 30, 10}};

class CopyPlanTable : public ::testing::TestWithParam<PlanCase> {
 protected:
  test::ManualClock clock;
  std::atomic<bool> stop{false};
  ScriptedGraphics graphics{clock, stop};
};

TEST_P(CopyPlanTable, CopiesAndCountsWhatTheFrameChanged) {
  const PlanCase& c = GetParam();
  std::unique_ptr<Factory> factory;
  std::unique_ptr<Adapter> adapter;
  std::unique_ptr<Device> device;
  std::unique_ptr<Context> context;
  graphics.create_factory1(factory);
  factory->enum_adapters1(0, adapter);
  adapter->create_device(DeviceRequest{}, device, context);
  auto duplication = graphics.make_duplication();
  // Queued before the acquire, which is given a timeout of 0 and so would not wait for a frame.
  graphics.frames.push_back(c.frame);
  FrameInfo info;
  std::unique_ptr<Resource> resource;
  ASSERT_EQ(duplication->acquire_next_frame(0, info, resource), kSOk);
  std::unique_ptr<Texture> acquired;
  ASSERT_EQ(resource->query_texture(acquired), kSOk);
  std::unique_ptr<Texture> source;
  // Made from the acquired texture's own description, because a whole copy in Direct3D needs both
  // textures to have the same size and matching formats.
  ASSERT_EQ(device->create_texture(acquired->desc(), source), kSOk);

  CopyBuffers buffers;
  buffers.regions = {Region{1, 2, 3, 4}};  // what an earlier frame left
  DirtyCopyStats stats;
  const bool has_regions = copy_source_frame(*context, *duplication, info, *acquired, *source,
                                             c.copy_whole, c.rebuilt, buffers, stats);
  EXPECT_EQ(has_regions, c.has_regions);
  // Without usable regions the buffer's content is left open, and a caller must not read it. With
  // them the list has to be exactly this frame's: in no_metadata it must be empty, so the region
  // put in above has to be cleared, not added to.
  if (c.has_regions) {
    EXPECT_EQ(buffers.regions, c.regions);
  }
  EXPECT_EQ(stats.frames, c.counters.frames);
  EXPECT_EQ(stats.full_fallbacks, c.counters.full_fallbacks);
  EXPECT_EQ(stats.partial, c.counters.partial);
  EXPECT_EQ(stats.rects, c.counters.rects);
  EXPECT_EQ(stats.copied, c.counters.copied);

  // Builds the log the row should leave. Regions have to be copied in list order, and for Nothing
  // the list stays empty, so a single needless copy fails the test.
  std::vector<std::string> copies;
  if (c.action == CopyAction::Whole) copies.push_back("copy source<-acquired");
  if (c.action == CopyAction::Regions)
    for (const Region& r : c.regions)
      copies.push_back("region source<-acquired (" + std::to_string(r.left) + ", " +
                       std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
                       std::to_string(r.bottom) + ")");
  EXPECT_EQ(graphics.log, copies);
}

// One frame, one fallback, no partial copy, no rectangles, and 100 x 50 = 5000 pixels.
constexpr Counters kWhole{1, 1, 0, 0, 5000};

// One bad rectangle spoils the whole list: in past_the_right_edge the valid corner comes with a
// rectangle that ends at 101, and the frame is copied whole without regions. The same holds for a
// bottom at 51, a left side at -1, a rectangle of no width, and a move whose destination ends at
// 105.
INSTANTIATE_TEST_SUITE_P(
    Frames, CopyPlanTable,
    ::testing::Values(PlanCase{"copy_whole_frames",
                               changed_frame({}, {kCorner}),
                               true,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"texture_rebuilt",
                               changed_frame({}, {kCorner}),
                               false,
                               true,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"no_metadata",
                               changed_frame({}, {}),
                               false,
                               false,
                               CopyAction::Nothing,
                               true,
                               {},
                               {1, 0, 1, 0, 0}},
                      PlanCase{"metadata_over_1_mib",
                               with_metadata(changed_frame({}, {kCorner}), (1 << 20) + 1),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"metadata_of_1_mib",
                               with_metadata(changed_frame({}, {kCorner}), 1 << 20),
                               false,
                               false,
                               CopyAction::Regions,
                               true,
                               {kCorner},
                               {1, 0, 1, 1, 100}},
                      PlanCase{"one_dirty",
                               changed_frame({}, {kCorner}),
                               false,
                               false,
                               CopyAction::Regions,
                               true,
                               {kCorner},
                               {1, 0, 1, 1, 100}},
                      PlanCase{"moves_before_dirty",
                               changed_frame({kMove}, {kCorner}),
                               false,
                               false,
                               CopyAction::Regions,
                               true,
                               {kMove.destination, kCorner},
                               {1, 0, 1, 2, 200}},
                      PlanCase{"duplicates_skipped",
                               changed_frame({kMove}, {kCorner, kMove.destination, kCorner}),
                               false,
                               false,
                               CopyAction::Regions,
                               true,
                               {kMove.destination, kCorner},
                               {1, 0, 1, 2, 200}},
                      PlanCase{"past_the_right_edge",
                               changed_frame({}, {kCorner, Region{90, 0, 101, 10}}),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"past_the_bottom_edge",
                               changed_frame({}, {Region{0, 40, 10, 51}}),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"negative",
                               changed_frame({}, {Region{-1, 0, 10, 10}}),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"empty_rect",
                               changed_frame({}, {Region{5, 5, 5, 10}}),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"move_out_of_bounds",
                               changed_frame({MoveRect{0, 0, Region{95, 0, 105, 10}}}, {}),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{"half_the_frame",
                               changed_frame({}, {Region{0, 0, 50, 50}}),
                               false,
                               false,
                               CopyAction::Whole,
                               true,
                               {Region{0, 0, 50, 50}},
                               kWhole},
                      PlanCase{"just_under_half",
                               changed_frame({}, {Region{0, 0, 49, 50}}),
                               false,
                               false,
                               CopyAction::Regions,
                               true,
                               {Region{0, 0, 49, 50}},
                               {1, 0, 1, 1, 2450}},
                      PlanCase{"overlaps_count_twice",
                               changed_frame({}, {Region{0, 0, 30, 50}, Region{10, 0, 40, 50}}),
                               false,
                               false,
                               CopyAction::Whole,
                               true,
                               {Region{0, 0, 30, 50}, Region{10, 0, 40, 50}},
                               kWhole},
                      PlanCase{"rect_read_fails",
                               with_rects_failing(changed_frame({}, {kCorner})),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole},
                      PlanCase{
                          "metadata_smaller_than_rects",
                          with_metadata(changed_frame({}, {kCorner, Region{20, 20, 30, 30}}), 16),
                          false,
                          false,
                          CopyAction::Whole,
                          false,
                          {},
                          kWhole},
                      PlanCase{"metadata_without_rects",
                               with_metadata(changed_frame({}, {}), 64),
                               false,
                               false,
                               CopyAction::Nothing,
                               true,
                               {},
                               {1, 0, 1, 0, 0}},
                      PlanCase{"128_rects",
                               changed_frame({}, pixels(128)),
                               false,
                               false,
                               CopyAction::Regions,
                               true,
                               pixel_regions(128),
                               {1, 0, 1, 128, 128}},
                      PlanCase{"129_rects",
                               changed_frame({}, pixels(129)),
                               false,
                               false,
                               CopyAction::Whole,
                               false,
                               {},
                               kWhole}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace vorn::gpu_renderer
