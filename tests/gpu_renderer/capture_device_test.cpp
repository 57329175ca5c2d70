/*
 * Tests the steps that lead to a first captured frame, against scripted graphics instead of a real
 * GPU. A source rectangle leads to an adapter and an output, the adapter makes the render device,
 * and the device duplicates the output or makes the texture that frames are copied to; the trace
 * logs such calls until the first present. One fixture serves all the groups: the test scripts
 * adapters, failing calls and calls that hand back nothing, moves a manual clock, and reads the
 * log records that an observer collects.
 */
#include "gpu_renderer/capture_device.h"

#include <gtest/gtest.h>

#include <cctype>

#include "gpu_renderer/first_frame_trace.h"
#include "gpu_sampling/renderer_log.h"
#include "scripted_graphics.h"

namespace vorn::gpu_renderer {
namespace {

using gpu_sampling::RendererLogRecord;
using Kind = RendererError::Kind;
using testing::ScriptedGraphics;
using namespace std::chrono_literals;

// The aliases further down give each group of tests its own suite name on this one fixture.
class Recorded : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu_sampling::set_renderer_log_observer(
        [this](const RendererLogRecord& r) { records.push_back(r); });
  }
  // The observer holds a pointer to this fixture, so it has to go before the fixture does; a later
  // record would otherwise be added to a dead vector.
  void TearDown() override { gpu_sampling::set_renderer_log_observer(nullptr); }

  std::vector<RendererLogRecord> records;
  test::ManualClock clock;
  std::atomic<bool> stop{false};
  // Built from clock and stop, so it is declared after them.
  ScriptedGraphics graphics{clock, stop};
};

using FindOutput = Recorded;

// Which scripted output was found: its duplication names "(adapter, output)".
std::string found_name(ScriptedGraphics& graphics, SourceOutput& found) {
  // A found output carries no name to compare, so it is duplicated and identified by the line this
  // leaves in the log. Duplicating needs a device made from the same adapter.
  auto device = create_render_device(*found.adapter);
  std::unique_ptr<Duplication> duplication;
  EXPECT_EQ(found.output->duplicate_output(*device->device, duplication), kSOk);
  // The duplication is the last scripted call made, so its line is at the back.
  return graphics.log.back();
}

TEST_F(FindOutput, TakesTheFirstMatchInAdapterThenOutputOrder) {
  // The rectangle (1920, 0)-(3840, 1080) exists twice, as output 1 of adapter 0 and as output 0 of
  // adapter 1. Expecting (0, 1) shows that an adapter's outputs are searched to the end before the
  // next adapter. The third adapter shows that negative coordinates match as well.
  graphics.adapters = {{Rect{0, 0, 1920, 1080}, Rect{1920, 0, 3840, 1080}},
                       {Rect{1920, 0, 3840, 1080}},
                       {Rect{-1280, 0, 0, 1024}}};
  for (const auto& [rect, name] : {std::pair{Rect{1920, 0, 3840, 1080}, "duplicate (0, 1)"},
                                   std::pair{Rect{-1280, 0, 0, 1024}, "duplicate (2, 0)"}}) {
    auto found = find_output_for_source(graphics, rect);
    ASSERT_TRUE(found.has_value()) << found.error().to_debug();
    EXPECT_EQ(found_name(graphics, *found), name);
  }
}

TEST_F(FindOutput, NamesTheRectangleWhenNoOutputMatches) {
  // The second adapter has no outputs, so the search also has to get past an empty adapter before
  // it gives up.
  graphics.adapters = {{Rect{0, 0, 1920, 1080}}, {}};
  const auto found = find_output_for_source(graphics, Rect{1920, 0, 3840, 1080});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(),
            (RendererError{Kind::OutputUnavailable,
                           "no DXGI output matches source rectangle (1920, 0)-(3840, 1080)"}));
  // Only the rectangle counts: a partly equal one does not match.
  EXPECT_FALSE(find_output_for_source(graphics, Rect{0, 0, 1920, 1081}).has_value());
}

struct FindFailure {
  const char* call;
  HResult code;
  RendererError expected;
};

void PrintTo(const FindFailure& c, std::ostream* os) { *os << c.call; }

class FindOutputFailure : public Recorded, public ::testing::WithParamInterface<FindFailure> {};

TEST_P(FindOutputFailure, EndsWithTheCallsError) {
  const FindFailure& c = GetParam();
  // The number picks which call of that name fails, counted from 1; here it is the first.
  graphics.failures[c.call] = {1, c.code};
  const auto found = find_output_for_source(graphics, Rect{0, 0, 100, 50});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), c.expected);
}

// The code decides the kind of error. 0x887A0005 becomes DeviceLost without text, 0x887A0026
// becomes AccessLost with the call and its code, and the other three become plain failures that
// name the call and the code.
INSTANTIATE_TEST_SUITE_P(
    Calls, FindOutputFailure,
    ::testing::Values(
        FindFailure{"CreateDXGIFactory1", 0x80004005,
                    RendererError::failure("CreateDXGIFactory1 failed: HRESULT(0x80004005)")},
        FindFailure{"IDXGIFactory1::EnumAdapters1", 0x887A0005,
                    RendererError{Kind::DeviceLost, ""}},
        FindFailure{
            "IDXGIAdapter::EnumOutputs", 0x80070005,
            RendererError::failure("IDXGIAdapter::EnumOutputs failed: HRESULT(0x80070005)")},
        FindFailure{
            "IDXGIOutput::GetDesc", 0x887A0026,
            RendererError{Kind::AccessLost, "IDXGIOutput::GetDesc failed: HRESULT(0x887A0026)"}},
        FindFailure{"IDXGIOutput::QueryInterface(IDXGIOutput1)", 0x80004002,
                    RendererError::failure("IDXGIOutput::QueryInterface(IDXGIOutput1) failed: "
                                           "HRESULT(0x80004002)")}));

TEST_F(FindOutput, ASuccessWithoutAFactoryIsAnInvalidPointer) {
  // The call reports success but leaves the pointer empty. The finder has to notice this before it
  // uses the factory, and reports it like a failed call, with 0x80004003 as the code.
  graphics.hand_back_nothing.insert("CreateDXGIFactory1");
  const auto found = find_output_for_source(graphics, Rect{0, 0, 100, 50});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().to_display(), "CreateDXGIFactory1 failed: HRESULT(0x80004003)");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().stage, "gpu-api");
}

using RenderDeviceTest = Recorded;

TEST_F(RenderDeviceTest, AsksForBgraSupportAndFeatureLevels11) {
  const DeviceRequest request = render_device_request();
  EXPECT_EQ(request.flags, 0x20u);
  ASSERT_EQ(request.feature_level_count, 2u);
  // Direct3D tries the levels in the order listed, so the higher one has to come first.
  EXPECT_EQ(request.feature_levels[0], 0xb100u);
  EXPECT_EQ(request.feature_levels[1], 0xb000u);
  EXPECT_EQ(request.sdk_version, 7u);
}

TEST_F(RenderDeviceTest, NamesWhatTheCallLeftOut) {
  // Gives a new adapter for each check. The factory is destroyed on return, so the adapter has to
  // work without it.
  auto adapter_of = [&] {
    std::unique_ptr<Factory> factory;
    std::unique_ptr<Adapter> adapter;
    graphics.create_factory1(factory);
    factory->enum_adapters1(0, adapter);
    return adapter;
  };
  // Assigned rather than inserted, so that just one thing is missing in each check.
  graphics.hand_back_nothing = {"context"};
  EXPECT_EQ(create_render_device(*adapter_of()).error(),
            RendererError::failure("D3D11 returned no immediate context"));
  graphics.hand_back_nothing = {"device"};
  EXPECT_EQ(create_render_device(*adapter_of()).error(),
            RendererError::failure("D3D11 returned no device"));
  graphics.hand_back_nothing.clear();
  // The two checks above have each made this call once, so the third call is the next one.
  graphics.failures["D3D11CreateDevice"] = {3, 0x887A0007};
  EXPECT_EQ(create_render_device(*adapter_of()).error().to_display(),
            "D3D11 render device was lost");
}

// What follows "pid=<n> tid=<n> window=HWND(0x1a2b) ".
std::optional<std::string> after_process_and_window(std::string_view text) {
  // Process and thread numbers change from run to run, so they only have to be digits and are then
  // cut off. For example, "pid=12 tid=7 window=HWND(0x1a2b) call=0" leaves "call=0". A text of
  // another form gives nullopt.
  for (const std::string_view key : {"pid=", " tid="}) {
    if (!text.starts_with(key)) return std::nullopt;
    text.remove_prefix(key.size());
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
  }
  constexpr std::string_view kWindow = " window=HWND(0x1a2b) ";
  if (!text.starts_with(kWindow)) return std::nullopt;
  return std::string(text.substr(kWindow.size()));
}

using Trace = Recorded;

TEST_F(Trace, NotesEveryTracedCallUntilThePresent) {
  FirstFrameTrace trace(clock, 0x1a2b);
  // No call has been entered yet, so this note carries call number 0 and the phase validate.
  trace.note("debug=first");
  const int value = trace.traced("D3D11CreateDevice", [&] {
    // Shows that milliseconds are cut, not rounded: 1500 us is logged as elapsed_ms=1, with the
    // full 1500 in duration_us. Two seconds later the total is 2001.5 ms and is logged as 2001.
    clock.advance(1500us);
    return 7;
  });
  EXPECT_EQ(value, 7);
  clock.advance(2s);
  // The trace prints the value this field has when a line is written, so earlier lines show 0 and
  // later ones 3.
  trace.acquire_timeouts = 3;
  // Takes the next call number, 2, but has no return line, as only traced knows when a call ends.
  trace.enter("IDXGIOutputDuplication::AcquireNextFrame");
  // Logs under the current number, still 2, and ends the trace. The two calls after it add no
  // record, so the five texts below are the whole log.
  trace.presented();
  trace.traced("IDXGISwapChain::Present", [] {});
  trace.note("after");
  EXPECT_TRUE(trace.disabled());

  std::vector<std::string> texts;
  for (const auto& r : records) {
    EXPECT_EQ(r.stage, "first-frame");
    EXPECT_EQ(r.level, gpu_sampling::LogLevel::Info);
    const auto rest = after_process_and_window(r.message);
    ASSERT_TRUE(rest.has_value()) << r.message;
    texts.push_back(*rest);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "call=0 phase=validate elapsed_ms=0 acquire_timeouts=0 debug=first",
                       "call=1 phase=D3D11CreateDevice elapsed_ms=0 acquire_timeouts=0 enter",
                       "call=1 phase=D3D11CreateDevice elapsed_ms=1 acquire_timeouts=0 return "
                       "duration_us=1500",
                       "call=2 phase=IDXGIOutputDuplication::AcquireNextFrame elapsed_ms=2001 "
                       "acquire_timeouts=3 enter",
                       "call=2 phase=presented elapsed_ms=2001 acquire_timeouts=3 enter"}));
}

TEST_F(Trace, ChecksTheDeviceFiveSecondsAfterTheStart) {
  const core::TimePoint start = clock.now();
  FirstFrameTrace trace(clock, 1);
  // Exact equality holds because the manual clock stands still between reading start and building
  // the trace.
  EXPECT_EQ(trace.next_device_check, start + 5s);
}

using SourceTexture = Recorded;

TEST_F(SourceTexture, CopiesTheShapeButMakesItAPlainReadableTexture) {
  std::unique_ptr<Factory> factory;
  std::unique_ptr<Adapter> adapter;
  graphics.create_factory1(factory);
  factory->enum_adapters1(0, adapter);
  auto device = create_render_device(*adapter);
  // Usage, bind, CPU access and misc flags are set to values the copy must not take over. Only
  // width, height and format are to carry across.
  const TextureDesc acquired{.width = 640,
                             .height = 480,
                             .mip_levels = 1,
                             .array_size = 1,
                             .format = 87,
                             .sample_count = 1,
                             .usage = 3,
                             .bind_flags = 0x20,
                             .cpu_access_flags = 0x10000,
                             .misc_flags = 0x2};
  auto copy = create_source_texture(*device->device, acquired);
  ASSERT_TRUE(copy.has_value());
  // Fields not named here have the defaults of TextureDesc. Bind flag 8 is what allows the shader
  // resource view checked next.
  EXPECT_EQ(copy->texture->desc(),
            (TextureDesc{.width = 640, .height = 480, .format = 87, .bind_flags = 8}));
  ASSERT_NE(copy->view, nullptr);

  // The copy above made the first view, so the second call is the one to fail.
  graphics.failures["ID3D11Device::CreateShaderResourceView"] = {2, 0x80070057};
  EXPECT_EQ(create_source_texture(*device->device, acquired).error().to_display(),
            "ID3D11Device::CreateShaderResourceView failed: HRESULT(0x80070057)");
  // Two textures exist by now, as the attempt whose view failed had already made its texture; the
  // third call fails.
  graphics.failures["ID3D11Device::CreateTexture2D"] = {3, 0x8007000E};
  EXPECT_EQ(create_source_texture(*device->device, acquired).error().to_display(),
            "ID3D11Device::CreateTexture2D failed: HRESULT(0x8007000E)");
}

}  // namespace
}  // namespace vorn::gpu_renderer
