// The DXGI and Direct3D 11 backend under the system's own graphics (Wine on Xvfb in CI).

#include "gpu_renderer/graphics_api_win.h"

#include <windows.h>

#include <wrl/client.h>

#include "gpu_renderer/system_graphics.h"
// winuser.h names a function of its own DrawState.
#undef DrawState

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "core/clock.h"
#include "gpu_renderer/capture_device.h"
#include "gpu_renderer/draw_loop.h"
#include "gpu_renderer/frame_loop.h"
#include "scripted_graphics.h"
#include "support/manual_clock.h"

namespace vorn::gpu_renderer {
namespace {

using renderer_host::FirstFrameNotice;
using renderer_host::RendererExit;

// Takes output 0 of adapter 0, so the tests need a system with at least one display.
Rect first_output_rect(GraphicsSystem& graphics) {
  std::unique_ptr<Factory> factory;
  std::unique_ptr<Adapter> adapter;
  std::unique_ptr<Output> output;
  EXPECT_EQ(graphics.create_factory1(factory), kSOk);
  EXPECT_EQ(factory->enum_adapters1(0, adapter), kSOk);
  EXPECT_EQ(adapter->enum_outputs(0, output), kSOk);
  OutputDesc desc;
  EXPECT_EQ(output->get_desc(desc), kSOk);
  return desc.desktop;
}

TEST(SystemGraphics, FindsTheOutputByItsRectangleAndCreatesTheDeviceOnItsAdapter) {
  auto graphics = system_graphics();
  const Rect rect = first_output_rect(*graphics);
  // An empty rectangle would make the search below meaningless.
  ASSERT_LT(rect.left, rect.right);

  auto found = find_output_for_source(*graphics, rect);
  ASSERT_TRUE(found.has_value()) << found.error().to_debug();
  OutputDesc desc;
  ASSERT_EQ(found->output->get_desc(desc), kSOk);
  EXPECT_EQ(desc.desktop, rect);
  auto device = create_render_device(*found->adapter);
  ASSERT_TRUE(device.has_value()) << device.error().to_debug();

  // Begins where the first output ends and so cannot equal it. With an output of (0, 0)-(1024,
  // 768) it would be (1024, 0)-(2944, 1080).
  const Rect elsewhere{rect.right, rect.top, rect.right + 1920, rect.top + 1080};
  const auto missing = find_output_for_source(*graphics, elsewhere);
  ASSERT_FALSE(missing.has_value());
  // The error names the rectangle that was looked for, so the expected text is built from
  // `elsewhere` and not written out.
  EXPECT_EQ(missing.error(),
            (RendererError{
                RendererError::Kind::OutputUnavailable,
                "no DXGI output matches source rectangle (" + std::to_string(elsewhere.left) +
                    ", " + std::to_string(elsewhere.top) + ")-(" + std::to_string(elsewhere.right) +
                    ", " + std::to_string(elsewhere.bottom) + ")"}));
}

// Small enough for pattern() to give the pixels of one image distinct values: x * 4 reaches 252
// and y * 8 reaches 248, both within a byte.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 32;

// Packs an opaque pixel whose middle bytes depend on x and y and whose low byte is the seed, so a
// pixel tells both its place and its image. pattern(4, 4, 2) is 0xFF122002: 4 * 4 + 2 = 0x12, 4 *
// 8 = 0x20, and 2.
std::uint32_t pattern(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  return 0xFF000000u | ((x * 4 + seed) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8 | (seed & 0xFF);
}

// Rows follow one another without padding, the layout that fill() hands over and read_back()
// returns.
std::vector<std::uint32_t> image(std::uint32_t seed) {
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = pattern(x, y, seed);
  return pixels;
}

// Overwrites the whole texture, as the null box says. The texture must be kWidth by kHeight,
// because the row pitch is fixed at 64 * 4 = 256 bytes; the depth pitch means nothing for a 2D
// texture.
void fill(Context& context, Texture& texture, const std::vector<std::uint32_t>& pixels) {
  d3d_context(context)->UpdateSubresource(d3d_texture(texture), 0, nullptr, pixels.data(),
                                          kWidth * 4, 0);
}

// Copies the texture into a staging twin and maps that, since the CPU cannot map an ordinary GPU
// texture for reading. The twin keeps the size and format of the original because CopyResource
// requires them to match.
std::vector<std::uint32_t> read_back(Device& device, Context& context, Texture& texture) {
  D3D11_TEXTURE2D_DESC desc{};
  d3d_texture(texture)->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  // Direct3D rejects a staging texture that has bind flags, so those copied from the original are
  // cleared.
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
  EXPECT_EQ(d3d_device(device)->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
  ID3D11DeviceContext* ctx = d3d_context(context);
  ctx->CopyResource(staging.Get(), d3d_texture(texture));
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Without the do-not-wait flag, Map returns after the GPU has finished the copy, so no extra
  // flush or query is needed.
  EXPECT_EQ(ctx->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  std::vector<std::uint32_t> pixels(desc.Width * desc.Height);
  // The driver may pad its rows, so RowPitch can exceed Width * 4. Copying row by row drops the
  // padding.
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(&pixels[y * desc.Width],
                static_cast<const char*>(mapped.pData) + y * mapped.RowPitch, desc.Width * 4);
  ctx->Unmap(staging.Get(), 0);
  return pixels;
}

// The real output and a device on that output's adapter. Members are destroyed in reverse order,
// so the device goes before the output and the graphics system last.
struct RealDevice {
  std::unique_ptr<GraphicsSystem> graphics = system_graphics();
  SourceOutput output;
  RenderDevice device;

  RealDevice() {
    auto found = find_output_for_source(*graphics, first_output_rect(*graphics));
    EXPECT_TRUE(found.has_value());
    output = std::move(*found);
    // The device must come from the adapter that owns the output, as desktop duplication demands.
    auto made = create_render_device(*output.adapter);
    EXPECT_TRUE(made.has_value());
    device = std::move(*made);
  }
};

// A visible popup window, which has no border or caption, so its client area is exactly kWidth by
// kHeight. The window lives as long as the object, and the handle must not be used after that.
class MirrorWindow {
 public:
  MirrorWindow() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"VornFramePathTest";
    // The class stays registered when the window is destroyed. A second registration in the same
    // process would fail, and CreateWindowExW would then find the existing class.
    RegisterClassW(&cls);
    hwnd_ = CreateWindowExW(0, cls.lpszClassName, L"mirror", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                            kHeight, nullptr, nullptr, cls.hInstance, nullptr);
  }
  ~MirrorWindow() { DestroyWindow(hwnd_); }
  WindowHandle handle() const { return reinterpret_cast<WindowHandle>(hwnd_); }

 private:
  HWND hwnd_ = nullptr;
};

TEST(SystemGraphics, MakesTheSwapChainOfAWindowAndPresentsTheCachedFrame) {
  RealDevice real;
  // The constructor of RealDevice can report a failure but not stop the test, so the test stops
  // here before it uses the device.
  ASSERT_NE(real.device.device, nullptr);
  MirrorWindow window;
  test::ManualClock clock;
  FirstFrameTrace trace(clock, window.handle());

  std::unique_ptr<SwapChainFactory> factory;
  ASSERT_EQ(real.output.adapter->parent_factory2(factory), kSOk);
  DrawState state;
  SwapChainDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  // The swap chain is made through the factory of the adapter that also made the device; the back
  // buffer and its view then follow from the chain in that order.
  ASSERT_EQ(factory->create_swap_chain_for_hwnd(*real.device.device, window.handle(), desc,
                                                state.swap_chain),
            kSOk);
  EXPECT_EQ(factory->make_window_association(window.handle(), 2), kSOk);
  ASSERT_EQ(state.swap_chain->get_buffer(0, state.back_buffer), kSOk);
  ASSERT_EQ(real.device.device->create_target_view(*state.back_buffer, state.back_buffer_view),
            kSOk);
  EXPECT_EQ(state.back_buffer->desc().width, kWidth);

  auto cached = TextureTarget::create(trace, *real.device.device, kWidth, kHeight);
  ASSERT_TRUE(cached.has_value()) << cached.error().to_debug();
  fill(*real.device.context, *cached->texture.texture, image(7));
  // The copy present_cached_frame makes, read back before the present makes the buffer
  // undefined.
  real.device.context->copy_resource(*state.back_buffer, *cached->texture.texture);
  EXPECT_EQ(read_back(*real.device.device, *real.device.context, *state.back_buffer), image(7));

  // Moved last: the steps above still reach the device and the context through `real`, whose
  // pointers are null from here on.
  state.device = std::move(real.device.device);
  state.context = std::move(real.device.context);
  state.cached_frame = std::move(*cached);
  EXPECT_TRUE(present_cached_frame(trace, state, 0).has_value());
  EXPECT_TRUE(present_frame(trace, state, 1).has_value());
  // The state was filled by hand and no duplication was put into it, so dropping is exercised on a
  // state that never captured.
  drop_capture_resources(state);
}

// Mixes two backends: the pixels lie in real textures, while the frame information and the changed
// rectangles come from a scripted duplication. This tests the rectangle copies on a real context
// without a desktop to duplicate.
TEST(SystemGraphics, CopiesWholeFramesChangedRectanglesAndSameSizeFrames) {
  RealDevice real;
  ASSERT_NE(real.device.device, nullptr);
  Device& device = *real.device.device;
  Context& context = *real.device.context;
  const TextureDesc shape{.width = kWidth, .height = kHeight};
  // Plays the part of the acquired desktop image; the resource that the script may hand out is
  // ignored.
  std::unique_ptr<Texture> acquired;
  ASSERT_EQ(device.create_texture(shape, acquired), kSOk);
  auto source = create_source_texture(device, acquired->desc());
  ASSERT_TRUE(source.has_value()) << source.error().to_debug();

  test::ManualClock clock;
  std::atomic<bool> stop{false};
  testing::ScriptedGraphics scripted(clock, stop);
  auto duplication = scripted.make_duplication();
  // 16 by 8 pixels, 128 of the 2048, away from the edges so that a copy too large on any side
  // shows.
  const Region changed{4, 4, 20, 12};
  scripted.frames = {testing::changed_frame({}, {}, shape),
                     testing::changed_frame({}, {changed}, shape)};
  CopyBuffers buffers;
  DirtyCopyStats stats;
  FrameInfo info;
  std::unique_ptr<Resource> unused;

  fill(context, *acquired, image(1));
  ASSERT_EQ(duplication->acquire_next_frame(0, info, unused), kSOk);
  copy_source_frame(context, *duplication, info, *acquired, *source->texture, false, true, buffers,
                    stats);
  EXPECT_EQ(read_back(device, context, *source->texture), image(1));
  // The scripted duplication refuses another acquire while a frame is held.
  ASSERT_EQ(duplication->release_frame(), kSOk);

  // Changes the whole texture although the script lists one rectangle. Pixels of image 2 outside
  // the rectangle would therefore betray a copy that was too wide.
  fill(context, *acquired, image(2));
  ASSERT_EQ(duplication->acquire_next_frame(0, info, unused), kSOk);
  EXPECT_TRUE(copy_source_frame(context, *duplication, info, *acquired, *source->texture, false,
                                false, buffers, stats));
  EXPECT_EQ(stats.partial, 1u);
  std::vector<std::uint32_t> expected = image(1);
  // Right and bottom are exclusive: columns 4 to 19 and rows 4 to 11 come from image 2, the rest
  // stays image 1.
  for (std::int32_t y = changed.top; y < changed.bottom; ++y)
    for (std::int32_t x = changed.left; x < changed.right; ++x)
      expected[y * kWidth + x] = pattern(x, y, 2);
  EXPECT_EQ(read_back(device, context, *source->texture), expected);

  // Identity copy: the same-size frame into the cached frame as it is.
  FirstFrameTrace trace(clock, 1);
  auto cached = TextureTarget::create(trace, device, kWidth, kHeight);
  ASSERT_TRUE(cached.has_value());
  context.copy_resource(*cached->texture.texture, *acquired);
  EXPECT_EQ(read_back(device, context, *cached->texture.texture), image(2));
}

// The system here has no desktop duplication: the draw loop ends there, fatally.
TEST(SystemGraphics, TheDrawLoopEndsAtAnUnsupportedDuplicationWithoutRetry) {
  auto graphics = system_graphics();
  const Rect rect = first_output_rect(*graphics);
  auto [first_sender, first_receiver] = core::make_channel<FirstFrameNotice>();
  auto [result_sender, result_receiver] = core::make_channel<DrawResult>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Runs on the test's own thread and has to return without `stop` being set. Both channels are
  // filled by then, so try_receive() below need not wait.
  draw_loop(DrawContext{reinterpret_cast<WindowHandle>(GetDesktopWindow()), rect, 640, 480, 60000,
                        config::RenderingOptions{.high_performance_sampling = true}, stop,
                        std::move(first_sender), [](renderer_host::RendererNotice) {},
                        std::move(result_sender), nullptr},
            *graphics, core::steady_clock());
  const auto notice = first_receiver.try_receive();
  ASSERT_TRUE(notice.has_value());
  std::cout << "first-frame notice: " << notice->to_debug() << "\n";
  EXPECT_EQ(notice->kind, FirstFrameNotice::Kind::Failed);
  // Just the call and the form of the code are fixed, because the HRESULT depends on the system;
  // the line printed above shows it.
  EXPECT_TRUE(notice->text.starts_with("IDXGIOutput1::DuplicateOutput failed: HRESULT(0x"))
      << notice->text;
  const auto result = result_receiver.try_receive();
  ASSERT_TRUE(result.has_value());
  // The result has to carry the same text as the notice, so both receivers learn the same reason.
  EXPECT_EQ(*result,
            DrawResult(std::unexpected(RendererExit{RendererExit::Kind::Failed, notice->text})));
}

}  // namespace
}  // namespace vorn::gpu_renderer
