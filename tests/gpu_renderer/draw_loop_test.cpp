/*
 * Runs draw_loop against a scripted graphics fake and a manual clock, then checks how it ended,
 * what it reported and what it drew. A test fills graphics.frames and graphics.failures, adjusts a
 * RunSetup and calls run(), which returns an Outcome gathered from the channels, the event
 * callback and the wake event. Drawing is judged from the fake's text log through draws(), and
 * diagnostics from captured log records through records_of(). The clock, stop flag, script and
 * records live in the fixture, so a second run in one test starts from whatever the first left
 * there.
 */
#include "gpu_renderer/draw_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gpu_sampling/renderer_log.h"
#include "scripted_graphics.h"
#include "support/scoped_env.h"

namespace vorn::gpu_renderer {
namespace {

using gpu_sampling::RendererLogRecord;
using renderer_host::FirstFrameNotice;
using renderer_host::RendererExit;
using renderer_host::RendererNotice;
using testing::changed_frame;
using testing::ScriptedFrame;
using testing::ScriptedGraphics;
using namespace std::chrono_literals;

constexpr HResult kAccessLost = 0x887A0026;
constexpr HResult kDeviceRemoved = 0x887A0005;
constexpr HResult kFail = 0x80004005;

// The default texture matches the default source rectangle but is half the default 200x100 target,
// so an unmodified frame has to be scaled. It also lacks the shader-resource flag, which sends it
// through a source copy; tests of the direct path pass their own description.
ScriptedFrame frame(TextureDesc texture = TextureDesc{.width = 100, .height = 50}) {
  ScriptedFrame f;
  f.texture = texture;
  f.arrives_after = 5ms;
  return f;
}

// Makes the acquire step itself return the code. Failures of other calls are scripted through
// graphics.failures, which is keyed by call name.
ScriptedFrame acquire_fails(HResult result) {
  ScriptedFrame f;
  f.result = result;
  return f;
}

// A timeout travels as an acquire result like any failure, but the loop is expected to keep
// waiting after it instead of ending.
ScriptedFrame timeout() { return acquire_fails(kDxgiErrorWaitTimeout); }

// Desktop Duplication reports a zero last present time when the desktop image has not changed, for
// example when just the pointer moved. The frame still carries a texture.
ScriptedFrame pointer_only() {
  ScriptedFrame f = frame();
  f.info.last_present_time = 0;
  return f;
}

// Holds what one run produced, filled in by run(). An empty result means the loop sent none, so
// check it before dereferencing.
struct Outcome {
  std::vector<FirstFrameNotice> notices;
  std::vector<RendererNotice> events;
  std::optional<DrawResult> result;
  bool woke = false;

  // Returns a count and not a flag, so a notice sent twice fails the comparison with 1.
  int topology_lost() const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [](const RendererNotice& n) {
          return std::holds_alternative<RendererNotice::TopologyLost>(n.value);
        }));
  }
  std::vector<std::uint32_t> frame_rates() const {
    std::vector<std::uint32_t> rates;
    for (const auto& n : events)
      if (auto* r = std::get_if<RendererNotice::FrameRate>(&n.value))
        rates.push_back(r->frames_per_second);
    return rates;
  }
};

// Describes a 100x50 source shown in a 200x100 window at 60000 millihertz, that is 60 Hz. Setting
// width and height to 100 and 50 makes the sizes equal and selects the identity copy instead of
// scaling.
struct RunSetup {
  WindowHandle window = 0x10;
  Rect source{0, 0, 100, 50};
  std::uint32_t width = 200;
  std::uint32_t height = 100;
  std::uint32_t refresh_millihz = 60000;
  config::RenderingOptions rendering{.high_performance_sampling = true};
  // Drops the first-frame receiver before the loop starts, as if nobody were waiting for the
  // notice any more.
  bool starter_gone = false;
};

class DrawLoopRun : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu_sampling::set_renderer_log_observer(
        [this](const RendererLogRecord& r) { records.push_back(r); });
  }
  // The observer is set through a free function and captures this, so it has to be removed before
  // the fixture goes away. A later log record would otherwise be pushed into a destroyed vector.
  void TearDown() override { gpu_sampling::set_renderer_log_observer(nullptr); }

  // Calls draw_loop directly and collects the results after it returns. The script therefore has
  // to lead to an end; a loop that kept going would hang the test.
  Outcome run(const RunSetup& s) {
    auto [first_sender, first_receiver] = core::make_channel<FirstFrameNotice>();
    auto [result_sender, result_receiver] = core::make_channel<DrawResult>();
    auto wake = renderer_host::RendererWakeEvent::create();
    Outcome outcome;
    // The optional lets the receiving end be destroyed early while its sender is still handed to
    // the loop.
    std::optional<core::Receiver<FirstFrameNotice>> first(std::move(first_receiver));
    if (s.starter_gone) first.reset();
    draw_loop(DrawContext{s.window, s.source, s.width, s.height, s.refresh_millihz, s.rendering,
                          stop, std::move(first_sender),
                          [&](RendererNotice n) { outcome.events.push_back(std::move(n)); },
                          std::move(result_sender), *wake},
              graphics, clock);
    // Drains the channel completely instead of taking one notice, so an unexpected second notice
    // shows up in the comparison.
    if (first)
      while (auto n = first->try_receive()) outcome.notices.push_back(*n);
    if (auto r = result_receiver.try_receive()) outcome.result = *r;
    // The deadline is the current manual time, so this asks whether the event is already set
    // without waiting for it.
    outcome.woke = (*wake)->wait_until(clock, clock.now());
    return outcome;
  }

  // Keeps the order in which messages were logged. Records pile up over the whole test, so after
  // two runs this would return messages of both.
  std::vector<std::string> records_of(std::string_view stage) const {
    std::vector<std::string> texts;
    for (const auto& r : records)
      if (r.stage == stage) texts.push_back(r.message);
    return texts;
  }
  // The scripted log without the duplication's own line.
  std::vector<std::string> draws() const {
    // Other entries that are not drawing, such as removed_reason, stay in the list, which matters
    // when comparing it exactly.
    std::vector<std::string> lines;
    for (const auto& line : graphics.log)
      if (!line.starts_with("duplicate")) lines.push_back(line);
    return lines;
  }

  test::ManualClock clock;
  // Shared by the loop, which receives the pointer, and the fake, which receives the atomic
  // itself, so both work on one flag.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // Has to be declared after clock and stop: members are initialised in declaration order, and the
  // fake is built from both.
  ScriptedGraphics graphics{clock, *stop};
  std::vector<RendererLogRecord> records;
};

// One way for the loop to end. arrange changes the fake and a fresh RunSetup before the run;
// notices and result are what must come out, and topology_lost stays 0 unless a case sets it.
struct OutcomeCase {
  const char* name;
  std::function<void(ScriptedGraphics&, RunSetup&)> arrange;
  std::vector<FirstFrameNotice> notices;
  DrawResult result;
  int topology_lost = 0;
};

// Gives googletest the case name to print in place of a raw byte dump of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class DrawLoopOutcome : public DrawLoopRun, public ::testing::WithParamInterface<OutcomeCase> {};

// Until the first present, an error is reported twice with the same text, in the first-frame
// notice and in the result. Afterwards the notice stays "presented": lost access gives a
// successful result plus one TopologyLost event, while other errors give a Failed result. The wake
// event is expected to be set in every case.
TEST_P(DrawLoopOutcome, ReportsTheEndAsTheFirstFrameStateRequires) {
  const OutcomeCase& c = GetParam();
  RunSetup setup;
  c.arrange(graphics, setup);
  const Outcome outcome = run(setup);
  // With the receiver destroyed, run() has no notices to collect, so there is nothing to compare.
  if (!setup.starter_gone) {
    EXPECT_EQ(outcome.notices, c.notices);
  }
  // Stops the test here if no result came, because the next line dereferences it.
  ASSERT_TRUE(outcome.result.has_value());
  EXPECT_EQ(*outcome.result, c.result);
  EXPECT_EQ(outcome.topology_lost(), c.topology_lost);
  EXPECT_TRUE(outcome.woke);
}

// Failed and Retryable are distinct in the comparison, so a case with the right text but the wrong
// kind still fails.
DrawResult failed_with(std::string text) {
  return std::unexpected(RendererExit{RendererExit::Kind::Failed, std::move(text)});
}
DrawResult retry_with(std::string text) {
  return std::unexpected(RendererExit{RendererExit::Kind::Retryable, std::move(text)});
}

// Expected texts name the failing call and the HRESULT in eight hex digits, so renaming a call in
// the loop's messages breaks these cases.
const std::string kDenied = "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)";
const std::string kLostAcquire =
    "IDXGIOutputDuplication::AcquireNextFrame failed: HRESULT(0x887A0026)";
// Device loss has one fixed text without call or code. The same string is expected whether device
// creation or Present returned the removal code.
const std::string kDeviceLostText = "D3D11 render device was lost";

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLoopOutcome,
    ::testing::Values(
        OutcomeCase{"stopped_after_frames",
                    [](ScriptedGraphics& g, auto&) {
                      // The second frame must not add another notice; exactly one "presented" is
                      // expected for the two.
                      g.frames = {frame(), frame()};
                    },
                    {FirstFrameNotice::presented()},
                    DrawResult{}},
        OutcomeCase{"duplication_denied_pending",
                    [](ScriptedGraphics& g, auto&) {
                      // The pair gives the number of the call that fails, counted from 1, and the
                      // code it returns.
                      g.failures["IDXGIOutput1::DuplicateOutput"] = {1, 0x80070005};
                    },
                    {FirstFrameNotice::retryable(kDenied)},
                    retry_with(kDenied)},
        OutcomeCase{"no_output_pending",
                    [](ScriptedGraphics&, RunSetup& s) {
                      // Same size as the default source but moved 100 to the right, so it is the
                      // position that matches no output.
                      s.source = Rect{100, 0, 200, 50};
                    },
                    {FirstFrameNotice::retryable(
                        "no DXGI output matches source rectangle (100, 0)-(200, 50)")},
                    retry_with("no DXGI output matches source rectangle (100, 0)-(200, 50)")},
        OutcomeCase{"access_lost_pending",
                    [](ScriptedGraphics& g, auto&) {
                      // The leading timeout shows that waiting does not end the pending state: the
                      // loss after it is still reported as retryable.
                      g.frames = {timeout(), acquire_fails(kAccessLost)};
                    },
                    {FirstFrameNotice::retryable(kLostAcquire)},
                    retry_with(kLostAcquire)},
        OutcomeCase{"device_lost_pending",
                    [](ScriptedGraphics& g, auto&) {
                      g.failures["D3D11CreateDevice"] = {1, kDeviceRemoved};
                    },
                    {FirstFrameNotice::failed(kDeviceLostText)},
                    failed_with(kDeviceLostText)},
        OutcomeCase{
            "failure_pending",
            [](ScriptedGraphics& g, auto&) {
              g.failures["IDXGIFactory2::CreateSwapChainForHwnd"] = {1, kFail};
            },
            {FirstFrameNotice::failed(
                "IDXGIFactory2::CreateSwapChainForHwnd failed: HRESULT(0x80004005)")},
            failed_with("IDXGIFactory2::CreateSwapChainForHwnd failed: HRESULT(0x80004005)")},
        OutcomeCase{"access_lost_presented",
                    [](ScriptedGraphics& g, auto&) {
                      // The code that is retryable while pending now ends the run successfully,
                      // with one TopologyLost event instead of an error.
                      g.frames = {frame(), frame(), acquire_fails(kAccessLost), frame()};
                    },
                    {FirstFrameNotice::presented()},
                    DrawResult{},
                    1},
        OutcomeCase{"release_lost_presented",
                    [](ScriptedGraphics& g, auto&) {
                      g.frames = {frame(), frame()};
                      // The first release fails, yet "presented" is still expected, so the loss is
                      // treated as coming after the first frame.
                      g.failures["IDXGIOutputDuplication::ReleaseFrame"] = {1, kAccessLost};
                    },
                    {FirstFrameNotice::presented()},
                    DrawResult{},
                    1},
        OutcomeCase{"device_lost_presented",
                    [](ScriptedGraphics& g, auto&) {
                      g.frames = {frame(), frame(), frame()};
                      // The first Present succeeds and the second fails, so the error can reach
                      // just the result; the notice has already been used.
                      g.failures["IDXGISwapChain::Present"] = {2, kDeviceRemoved};
                    },
                    {FirstFrameNotice::presented()},
                    failed_with(kDeviceLostText)},
        OutcomeCase{
            "failure_presented",
            [](ScriptedGraphics& g, auto&) {
              // A general failure from the same acquire call is not taken for a topology change:
              // no event is expected and the result is Failed.
              g.frames = {frame(), acquire_fails(kFail)};
            },
            {FirstFrameNotice::presented()},
            failed_with("IDXGIOutputDuplication::AcquireNextFrame failed: HRESULT(0x80004005)")},
        OutcomeCase{"zero_width",
                    [](ScriptedGraphics&, RunSetup& s) { s.width = 0; },
                    {FirstFrameNotice::failed("GPU renderer target dimensions must be non-zero")},
                    failed_with("GPU renderer target dimensions must be non-zero")},
        OutcomeCase{"null_window",
                    [](ScriptedGraphics&, RunSetup& s) { s.window = 0; },
                    {FirstFrameNotice::failed("GPU renderer target HWND is null")},
                    failed_with("GPU renderer target HWND is null")},
        OutcomeCase{"empty_source",
                    [](ScriptedGraphics&, RunSetup& s) {
                      // The width is still 100; a single zero side is enough to make the rectangle
                      // empty.
                      s.source = Rect{0, 0, 100, 0};
                    },
                    {FirstFrameNotice::failed("GPU renderer source rectangle is empty")},
                    failed_with("GPU renderer source rectangle is empty")},
        OutcomeCase{"format_24",
                    [](ScriptedGraphics& g, auto&) {
                      // The format comes with the acquired texture, so this error arises after a
                      // successful acquire but before anything is presented.
                      g.frames = {frame(TextureDesc{.width = 100, .height = 50, .format = 24})};
                    },
                    {FirstFrameNotice::failed("unsupported Desktop Duplication texture format 24")},
                    failed_with("unsupported Desktop Duplication texture format 24")},
        OutcomeCase{"no_texture",
                    [](ScriptedGraphics& g, auto&) {
                      ScriptedFrame f = frame();
                      // The acquire succeeds without a texture. There is no error code to quote,
                      // so the expected text is a plain sentence.
                      f.resource = false;
                      g.frames = {f};
                    },
                    {FirstFrameNotice::failed("Desktop Duplication returned no texture")},
                    failed_with("Desktop Duplication returned no texture")},
        OutcomeCase{
            "no_back_buffer",
            [](ScriptedGraphics& g, auto&) {
              // The call yields no object, and the loop is expected to report that as HRESULT
              // 0x80004003 under the call's name.
              g.hand_back_nothing.insert("IDXGISwapChain::GetBuffer");
            },
            {FirstFrameNotice::failed("IDXGISwapChain::GetBuffer failed: HRESULT(0x80004003)")},
            failed_with("IDXGISwapChain::GetBuffer failed: HRESULT(0x80004003)")},
        OutcomeCase{"starter_gone",
                    [](ScriptedGraphics& g, RunSetup& s) {
                      // Gives the loop a frame to present, so the run does not end for lack of
                      // one. The missing receiver is what turns it into a failure.
                      g.frames = {frame()};
                      s.starter_gone = true;
                    },
                    {},
                    failed_with("mapping start was cancelled")}),
    [](const auto& c) { return std::string(c.param.name); });

using DrawLoopPaths = DrawLoopRun;

TEST_F(DrawLoopPaths, IdentityCopyGoesStraightToTheBackBufferOrThroughTheCache) {
  graphics.frames = {frame(), frame()};
  RunSetup setup;
  // Target and texture are now both 100x50, so the pixels can be copied without a draw call.
  setup.width = 100;
  setup.height = 50;
  run(setup);
  EXPECT_EQ(draws(), (std::vector<std::string>{"copy back<-acquired", "present 1",
                                               "copy back<-acquired", "present 1"}));

  // The second run reuses the fixture, so the log, the script and the stop flag are all put back
  // first. A flag left raised would tell the loop to stop.
  graphics.log.clear();
  graphics.frames = {frame()};
  *stop = false;
  // Static refresh needs a picture it can present again later, so the frame is stored in the
  // cached texture on its way to the back buffer.
  setup.rendering.static_refresh = true;
  run(setup);
  EXPECT_EQ(draws(),
            (std::vector<std::string>{"copy cached<-acquired", "copy back<-cached", "present 1"}));
}

TEST_F(DrawLoopPaths, AReadableTextureIsSampledDirectly) {
  const TextureDesc readable{.width = 100, .height = 50, .bind_flags = kBindShaderResource};
  graphics.frames = {frame(readable)};
  run(RunSetup{});
  EXPECT_EQ(draws(), (std::vector<std::string>{"draw acquired->back whole", "present 1"}));
}

TEST_F(DrawLoopPaths, OtherFramesAreCopiedThenSampled) {
  const TextureDesc readable{.width = 100, .height = 50, .bind_flags = kBindShaderResource};
  graphics.frames = {frame(readable)};
  RunSetup setup;
  // Overrides the direct path: the texture is readable, yet it is copied to the source texture
  // before sampling.
  setup.rendering.full_frame_copy = true;
  run(setup);
  EXPECT_EQ(draws(), (std::vector<std::string>{"copy source<-acquired", "draw source->back whole",
                                               "present 1"}));
}

// The record is written when the path changes, not per frame. Four frames run direct, copied,
// direct, direct and leave three records, the fourth frame adding none.
TEST_F(DrawLoopPaths, TheLegacySourceRecordFollowsChangesOfTheDirectView) {
  const TextureDesc readable{.width = 100, .height = 50, .bind_flags = kBindShaderResource};
  graphics.frames = {frame(readable), frame(readable), frame(readable), frame(readable)};
  // The second frame's direct view fails; the source copy's own view (call 3) does not.
  graphics.failures["ID3D11Device::CreateShaderResourceView"] = {2, kFail};
  const Outcome outcome = run(RunSetup{});
  EXPECT_EQ(*outcome.result, DrawResult{});
  EXPECT_EQ(records_of("legacy-source"),
            (std::vector<std::string>{
                "sampling acquired desktop texture directly; source copy bypassed",
                "using copied desktop texture (full-copy requested or direct SRV unavailable)",
                "sampling acquired desktop texture directly; source copy bypassed"}));
  EXPECT_EQ(draws(), (std::vector<std::string>{
                         "draw acquired->back whole", "present 1", "copy source<-acquired",
                         "draw source->back whole", "present 1", "draw acquired->back whole",
                         "present 1", "draw acquired->back whole", "present 1"}));
}

TEST_F(DrawLoopPaths, QualityModeRedrawsOnlyChangedRegionsWhileFramesGoThroughTheCache) {
  // A 10x10 part of the 100x50 texture. The last frame's region covers the whole texture and is
  // therefore handled as a full frame.
  const Region corner{0, 0, 10, 10};
  graphics.frames = {frame(), changed_frame({}, {corner}), changed_frame({}, {corner}),
                     changed_frame({}, {Region{0, 0, 100, 50}})};
  RunSetup setup;
  // Turns on quality mode, where partial redraws depend on the cache being current. Frame 2
  // follows one that skipped the cache, so it redraws the cache whole; frame 3 can then redraw a
  // single region.
  setup.rendering.high_performance_sampling = false;
  run(setup);
  EXPECT_EQ(draws(),
            (std::vector<std::string>{
                // new source copy: copied whole, drawn whole to the back buffer
                "copy source<-acquired", "draw source->back whole", "present 1",
                // changed regions, but the last frame bypassed the cache
                "region source<-acquired (0, 0)-(10, 10)", "draw source->cached whole",
                "copy back<-cached", "present 1", "region source<-acquired (0, 0)-(10, 10)",
                "draw source->cached 1 regions", "copy back<-cached", "present 1",
                // a full-frame region draws straight to the back buffer
                "copy source<-acquired", "draw source->back whole", "present 1"}));
}

TEST_F(DrawLoopPaths, PointerOnlyFramesAreDrawnOnlyBeforeTheFirstPresent) {
  // The first pointer-only frame is presented because nothing is on screen yet, the second is
  // skipped, the real frame is presented and the last is skipped: two presents for four frames.
  graphics.frames = {pointer_only(), pointer_only(), frame(), pointer_only()};
  run(RunSetup{});
  const auto lines = draws();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "present 1"), 2);
}

TEST_F(DrawLoopPaths, NoFirstFrameRecordFollowsTheFirstPresent) {
  // One timeout comes before the first present and one after it. The last record has to show
  // acquire_timeouts=1, so the later one must not be logged in this stage.
  graphics.frames = {timeout(), frame(), frame(), timeout(), frame()};
  run(RunSetup{});
  const auto first_frame = records_of("first-frame");
  // front() and back() below are undefined on an empty vector, so the test stops here if nothing
  // was logged.
  ASSERT_FALSE(first_frame.empty());
  EXPECT_NE(
      first_frame.front().find("debug=first-frame-detailed-v1 source=RECT { left: 0, top: 0, "
                               "right: 100, bottom: 50 } target=200x100 refresh_millihz=60000"),
      std::string::npos);
  EXPECT_NE(first_frame.back().find("phase=presented"), std::string::npos) << first_frame.back();
  EXPECT_NE(first_frame.back().find("acquire_timeouts=1 enter"), std::string::npos);
}

TEST_F(DrawLoopPaths, TheRemovedReasonIsReadEveryFiveSecondsOfWaitingForTheFirstFrame) {
  for (int i = 0; i < 250; ++i) graphics.frames.push_back(timeout());  // 12.5 s of 50 ms waits
  graphics.removed_reason = 0x887A0020;
  run(RunSetup{});
  // The waits pass the 5 s and 10 s marks but end before 15 s, which gives two readings.
  EXPECT_EQ(std::count(graphics.log.begin(), graphics.log.end(), "removed_reason"), 2);
  int notes = 0;
  for (const auto& text : records_of("first-frame"))
    if (text.ends_with(
            "last_hresult=HRESULT(0x887A0027) device_removed_reason=HRESULT(0x887A0020)"))
      ++notes;
  // Each reading also leaves one record that ends with the timeout code and the removal reason.
  EXPECT_EQ(notes, 2);
  // Nothing has been presented, so no repeat deadline shortens a wait; that is also why 250
  // timeouts add up to 12.5 s.
  EXPECT_TRUE(std::all_of(graphics.acquire_timeouts_ms.begin(), graphics.acquire_timeouts_ms.end(),
                          [](std::uint32_t ms) { return ms == 50; }));
}

using StaticRefresh = DrawLoopRun;

TEST_F(StaticRefresh, RepeatsTheCachedFrameOncePerIntervalAndCountsIt) {
  graphics.frames = {frame()};
  // At about 16.667 ms each, 130 waits last roughly 2.2 s, long enough for a frame rate measured
  // over a whole second.
  for (int i = 0; i < 130; ++i) graphics.frames.push_back(timeout());
  RunSetup setup;
  setup.rendering.static_refresh = true;
  const core::TimePoint start = clock.now();
  const Outcome outcome = run(setup);
  const auto lines = draws();
  // In the log, repeats of the cached frame appear as "present 0" and new frames as "present 1".
  const auto repeats = std::count(lines.begin(), lines.end(), "present 0");
  // One repeat per 16.667 ms interval of the waits that followed the frame.
  const double waited_ms = std::chrono::duration<double, std::milli>(clock.now() - start).count();
  // The tolerance of 2 absorbs the 5 ms before the frame arrived and an unfinished interval at the
  // end. The loop below starts at the second wait, because the first precedes any present and is
  // not bound by a deadline.
  EXPECT_NEAR(static_cast<double>(repeats), waited_ms / (1000.0 / 60.0), 2.0);
  // Every wait ended at the next deadline, not later.
  for (std::size_t i = 1; i < graphics.acquire_timeouts_ms.size(); ++i)
    EXPECT_LE(graphics.acquire_timeouts_ms[i], 17u);
  const auto rates = outcome.frame_rates();
  // Without this, an empty list would let the loop over the rates pass without checking anything.
  ASSERT_FALSE(rates.empty());
  for (const auto fps : rates) EXPECT_NEAR(fps, 60, 1);
}

TEST_F(StaticRefresh, AZeroRefreshRateRepeatsOnlyEveryThousandSeconds) {
  graphics.frames = {frame()};
  // 200 waits of 50 ms make 10 s, far short of the 1000 s interval that a zero rate stands for, so
  // no repeat may appear.
  for (int i = 0; i < 200; ++i) graphics.frames.push_back(timeout());
  RunSetup setup;
  setup.rendering.static_refresh = true;
  setup.refresh_millihz = 0;
  run(setup);
  const auto lines = draws();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "present 0"), 0);
  EXPECT_EQ(graphics.acquire_timeouts_ms.back(), 50u);
}

TEST_F(StaticRefresh, WithoutTheOptionAStillDesktopPresentsNothing) {
  graphics.frames = {frame()};
  // 40 waits of 50 ms make 2 s, about 120 intervals at 60 Hz, so a repeat sent by mistake would
  // show up in the log.
  for (int i = 0; i < 40; ++i) graphics.frames.push_back(timeout());
  run(RunSetup{});
  EXPECT_EQ(draws(), (std::vector<std::string>{"copy source<-acquired", "draw source->back whole",
                                               "present 1"}));
}

// An empty copy_mode leaves the environment variable unset, which differs from an empty string.
// recorded says whether a statistics record is expected.
struct StatsCase {
  const char* name;
  std::optional<std::string> copy_mode;
  bool full_frame_copy;
  bool recorded;
};

void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

class DirtyCopyStatistics : public DrawLoopRun, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(DirtyCopyStatistics, AreWrittenEveryTenSecondsInDirtyModeOnly) {
  const StatsCase& c = GetParam();
  // Has to be in place before run(), since the environment is the only route by which the case's
  // copy mode reaches the loop.
  test::ScopedEnv mode("VORN_RENDER_COPY_MODE", c.copy_mode);
  graphics.frames.push_back(frame());
  for (int i = 0; i < 11; ++i) {
    ScriptedFrame f = changed_frame({}, {Region{0, 0, 10, 10}});
    // Spaces the changed frames one second apart, so the tenth reaches the ten-second mark. The
    // eleventh falls after the record, whose frames=11 is the initial frame plus ten changed ones.
    f.arrives_after = 1s;
    graphics.frames.push_back(f);
  }
  RunSetup setup;
  setup.rendering.full_frame_copy = c.full_frame_copy;
  run(setup);
  const auto stats = records_of("dirty-copy-stats");
  if (!c.recorded) {
    EXPECT_TRUE(stats.empty());
    return;
  }
  // Ten seconds have passed at the tenth changed frame: the first frame copied whole, ten of
  // 100 pixels each, (5000 + 1000) / (11 x 5000).
  EXPECT_EQ(
      stats,
      (std::vector<std::string>{"frames=11 partial=10 full_fallbacks=1 rects=10 copied=10.91%"}));
}

// " DIRTY " shows that surrounding spaces and case are ignored. In the last case the mode is
// dirty, but full_frame_copy wins and no statistics are written.
INSTANTIATE_TEST_SUITE_P(Modes, DirtyCopyStatistics,
                         ::testing::Values(StatsCase{"dirty", " DIRTY ", false, true},
                                           StatsCase{"full", "full", false, false},
                                           StatsCase{"unset", std::nullopt, false, false},
                                           StatsCase{"dirty_but_full_frames", "dirty", true,
                                                     false}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace vorn::gpu_renderer
