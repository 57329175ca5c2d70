// The DXGI and Direct3D 11 backend under the system's own graphics (Wine on Xvfb in CI).

#include "gpu_renderer/graphics_api_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>

#include "core/clock.h"
#include "gpu_renderer/capture_device.h"
#include "gpu_renderer/draw_loop.h"

namespace vorn::gpu_renderer {
namespace {

using renderer_host::FirstFrameNotice;
using renderer_host::RendererExit;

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
  ASSERT_LT(rect.left, rect.right);

  auto found = find_output_for_source(*graphics, rect);
  ASSERT_TRUE(found.has_value()) << found.error().to_debug();
  OutputDesc desc;
  ASSERT_EQ(found->output->get_desc(desc), kSOk);
  EXPECT_EQ(desc.desktop, rect);
  auto device = create_render_device(*found->adapter);
  ASSERT_TRUE(device.has_value()) << device.error().to_debug();

  const Rect elsewhere{rect.right, rect.top, rect.right + 1920, rect.top + 1080};
  const auto missing = find_output_for_source(*graphics, elsewhere);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            (RendererError{
                RendererError::Kind::OutputUnavailable,
                "no DXGI output matches source rectangle (" + std::to_string(elsewhere.left) +
                    ", " + std::to_string(elsewhere.top) + ")-(" + std::to_string(elsewhere.right) +
                    ", " + std::to_string(elsewhere.bottom) + ")"}));
}

// The system here has no desktop duplication: the draw loop ends there, fatally.
TEST(SystemGraphics, TheDrawLoopEndsAtAnUnsupportedDuplicationWithoutRetry) {
  auto graphics = system_graphics();
  const Rect rect = first_output_rect(*graphics);
  auto [first_sender, first_receiver] = core::make_channel<FirstFrameNotice>();
  auto [result_sender, result_receiver] = core::make_channel<DrawResult>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  draw_loop(DrawContext{reinterpret_cast<WindowHandle>(GetDesktopWindow()), rect, 640, 480, 60000,
                        config::RenderingOptions{.high_performance_sampling = true}, stop,
                        std::move(first_sender), [](renderer_host::RendererNotice) {},
                        std::move(result_sender), nullptr},
            *graphics, core::steady_clock());
  const auto notice = first_receiver.try_receive();
  ASSERT_TRUE(notice.has_value());
  std::cout << "first-frame notice: " << notice->to_debug() << "\n";
  EXPECT_EQ(notice->kind, FirstFrameNotice::Kind::Failed);
  EXPECT_TRUE(notice->text.starts_with("IDXGIOutput1::DuplicateOutput failed: HRESULT(0x"))
      << notice->text;
  const auto result = result_receiver.try_receive();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            DrawResult(std::unexpected(RendererExit{RendererExit::Kind::Failed, notice->text})));
}

}  // namespace
}  // namespace vorn::gpu_renderer
