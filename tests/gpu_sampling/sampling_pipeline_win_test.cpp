// The Direct3D plumbing of render_regions on a real device: intermediates, state save and
// restore, scissored draws per region and read-back. Wine's shader compiler lacks parts of HLSL
// the real programs use, so small stand-in programs with the same interface drive the passes.

#include "gpu_sampling/sampling_pipeline_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "gpu_sampling/shader_texts.h"

namespace vorn::gpu_sampling {
namespace {

constexpr std::string_view kInterface = R"(
Texture2D<float4> source_texture : register(t0);
SamplerState source_sampler : register(s0);
cbuffer ScaleParameters : register(b0) { float2 source_size; float2 target_size; };
struct VertexOutput { float4 position : SV_POSITION; float2 uv : TEXCOORD0; };
)";

// The real vertex program without the conditional operator; a bilinear sample at uv.
constexpr std::string_view kSamplingStandIn = R"(
VertexOutput vertex_main(uint vertex_id : SV_VertexID)
{
    float2 corner = float2((vertex_id & 2) * 2.0 - 1.0, (vertex_id & 1) * 4.0 - 1.0);
    VertexOutput output;
    output.position = float4(corner, 0.0, 1.0);
    output.uv = float2((corner.x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
    return output;
}
float4 pixel_main(VertexOutput input) : SV_TARGET
{
    return source_texture.Sample(source_sampler, input.uv);
}
)";

// Nearest-texel stand-ins that follow the real passes' sizes and the constant buffer, without
// calls to functions of their own (Wine's compiler has none).
constexpr std::string_view kHighQualityStandIn = R"(
float4 defringe_main(VertexOutput input) : SV_TARGET
{
    return source_texture.Load(int3(int2(input.position.xy), 0));
}
float4 horizontal_main(VertexOutput input) : SV_TARGET
{
    int x = int(input.position.x * source_size.x / target_size.x);
    return source_texture.Load(int3(x, int(input.position.y), 0));
}
float4 vertical_main(VertexOutput input) : SV_TARGET
{
    int y = int(input.position.y * source_size.y / target_size.y);
    return source_texture.Load(int3(int(input.position.x), y, 0));
}
float4 upscale_main(VertexOutput input) : SV_TARGET
{
    return source_texture.Load(int3(int2(input.position.xy * source_size / target_size), 0));
}
)";

// The interface has to come first because HLSL needs a name declared before its use. The result
// owns its characters, so it does not depend on the two views.
std::string with_interface(std::string_view body) {
  return std::string(kInterface) + std::string(body);
}

// The members stand in the byte order of DXGI_FORMAT_B8G8R8A8_UNORM and take four bytes without
// padding, so texture rows can be copied straight into an array of these.
struct Bgra {
  std::uint8_t b, g, r, a;
  bool operator==(const Bgra&) const = default;
};

// Gives each position of the small test sources its own colour, so a pixel read from the wrong
// place shows up. The products wrap at 256: source_pixel(3, 2) is {39, 34, 105, 255}, and x = 20
// gives b = 260 - 256 = 4.
Bgra source_pixel(int x, int y) {
  return {static_cast<std::uint8_t>(x * 13), static_cast<std::uint8_t>(y * 17),
          static_cast<std::uint8_t>(100 + x + y), 255};
}

// Stands for "not drawn". Its alpha of 4 keeps it apart from source_pixel, whose alpha is 255
// everywhere.
const Bgra kMarker{1, 2, 3, 4};

class SamplingPipelineOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                   D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2, D3D11_SDK_VERSION,
                                   device_.GetAddressOf(), nullptr, context_.GetAddressOf());
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    // The lambda compiles the same joined text for whichever entry point it is given, as a pixel
    // program. The vertex program is not in this set; it comes from sampling_text_.
    auto set = compile_program_set(kHighQualityEntryPoints, [](std::string_view entry) {
      return compile_hlsl(with_interface(kHighQualityStandIn), entry, "ps_5_0");
    });
    ASSERT_TRUE(set.has_value()) << set.error().to_debug();
    high_quality_ = std::move(set);
    sampling_text_ = with_interface(kSamplingStandIn);
  }

  // Hands over the fixture's own texts and program set by view and pointer, so no test compiles
  // the high-quality programs again. Each call gives a new pipeline that has not drawn yet, which
  // matters because the first high-performance call ignores its regions.
  SamplingPipeline make(bool high_performance) {
    auto pipeline = SamplingPipeline::create(device_, context_, high_performance,
                                             {sampling_text_, &high_quality_});
    EXPECT_TRUE(pipeline.has_value()) << pipeline.error().to_debug();
    return std::move(*pipeline);
  }

  // Fills an immutable-looking but default-usage texture with source_pixel values. Pixels are
  // pushed row by row, matching the row order that the initial data expects.
  ComPtr<ID3D11ShaderResourceView> make_source(Size size) {
    std::vector<Bgra> pixels;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) pixels.push_back(source_pixel(x, y));
    }
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(size.width);
    desc.Height = static_cast<UINT>(size.height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // The pitch is the tightly packed row size, for example 16 pixels * 4 = 64 bytes. The pixel
    // vector only has to live until CreateTexture2D returns.
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), static_cast<UINT>(size.width * 4), 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_TRUE(SUCCEEDED(device_->CreateTexture2D(&desc, &data, texture.GetAddressOf())));
    ComPtr<ID3D11ShaderResourceView> view;
    EXPECT_TRUE(
        SUCCEEDED(device_->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf())));
    // The view holds its own reference to the texture, so the local texture pointer may go out of
    // scope here.
    return view;
  }

  // The target starts out full of kMarker, so pixels that no draw has touched can be told from
  // drawn ones.
  RenderTexture make_target(Size size) {
    auto target = create_render_texture(device_.Get(), static_cast<UINT>(size.width),
                                        static_cast<UINT>(size.height), DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_TRUE(target.has_value());
    clear(*target);
    return std::move(*target);
  }

  // Clears the whole target whatever scissors are set. The colour goes in as r, g, b, a even
  // though the texture stores b first, and a value such as 3 / 255 is rounded back to the byte 3
  // on the way into UNORM.
  void clear(const RenderTexture& target) {
    const float marker[4] = {kMarker.r / 255.0f, kMarker.g / 255.0f, kMarker.b / 255.0f,
                             kMarker.a / 255.0f};
    context_->ClearRenderTargetView(target.target.Get(), marker);
  }

  // The CPU cannot map a render target, so the pixels go through a staging copy. `size` must be
  // the target's own size, as it sets how many rows and columns are taken from the mapping.
  std::vector<Bgra> read(const RenderTexture& target, Size size) {
    D3D11_TEXTURE2D_DESC desc{};
    target.texture->GetDesc(&desc);
    // Starting from the target's description keeps size and format equal, as CopyResource
    // requires. The bind flags must go, since a staging texture may not have any.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    EXPECT_TRUE(SUCCEEDED(device_->CreateTexture2D(&desc, nullptr, staging.GetAddressOf())));
    context_->CopyResource(staging.Get(), target.texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Without the do-not-wait flag, Map blocks until the device has finished the draws and the
    // copy queued before it.
    EXPECT_TRUE(SUCCEEDED(context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)));
    std::vector<Bgra> pixels(static_cast<std::size_t>(size.width) * size.height);
    // Rows are copied one at a time because RowPitch is the driver's choice and may be larger than
    // width * 4.
    for (int y = 0; y < size.height; ++y) {
      std::memcpy(&pixels[static_cast<std::size_t>(y) * size.width],
                  static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                  static_cast<std::size_t>(size.width) * 4);
    }
    context_->Unmap(staging.Get(), 0);
    return pixels;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  // Holds either the compiled programs or the error that compiling gave. Pipelines are created
  // with a pointer to it.
  ProgramSet high_quality_;
  std::string sampling_text_;
};

// A first call must draw the whole frame even though it is given a region of a single pixel. At
// 1:1 the bilinear sample falls on texel centres, so the output equals the source exactly.
TEST_F(SamplingPipelineOnDevice, HighPerformanceDrawsTheWholeFrameFirst) {
  SamplingPipeline pipeline = make(true);
  const Size size{16, 12};
  auto source = make_source(size);
  RenderTexture target = make_target(size);
  ASSERT_TRUE(pipeline.render_regions(source.Get(), size, target.target.Get(), size,
                                      RegionList{{0, 0, 1, 1}}));
  const std::vector<Bgra> pixels = read(target, size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      ASSERT_EQ(pixels[y * size.width + x], source_pixel(x, y)) << x << "," << y;
    }
  }
}

// Tests that a second call with regions leaves the rest of the target alone, including with two
// regions that map to separate rectangles.
TEST_F(SamplingPipelineOnDevice, LaterCallsDrawOnlyInsideTheMappedRegions) {
  SamplingPipeline pipeline = make(true);
  const Size size{32, 24};
  auto source = make_source(size);
  RenderTexture target = make_target(size);
  // This call uses up the whole-frame draw of a new pipeline. Clearing afterwards means that
  // anything but the marker was drawn by the second call.
  ASSERT_TRUE(pipeline.render_regions(source.Get(), size, target.target.Get(), size, std::nullopt));
  clear(target);
  // At 1:1 with margin 2 and one pixel of rounding: (8, 8)-(12, 12) -> (5, 5)-(15, 15);
  // (20, 2)-(21, 3) -> (17, 0)-(24, 6).
  ASSERT_TRUE(pipeline.render_regions(source.Get(), size, target.target.Get(), size,
                                      RegionList{{8, 8, 12, 12}, {20, 2, 21, 3}}));
  const std::vector<Bgra> pixels = read(target, size);
  // The bounds are half-open. Margin and rounding add 3 on each side: 20 - 3 = 17 and 21 + 3 = 24,
  // while 2 - 3 = -1 is cut to the target's edge at 0.
  auto inside = [](int x, int y) {
    return (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 17 && x < 24 && y >= 0 && y < 6);
  };
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      ASSERT_EQ(pixels[y * size.width + x], inside(x, y) ? source_pixel(x, y) : kMarker)
          << x << "," << y;
    }
  }
}

// A region wholly outside the 8x8 source leaves nothing to draw, and that counts as success.
TEST_F(SamplingPipelineOnDevice, RegionsOutsideTheSourceDrawNothingAndSucceed) {
  SamplingPipeline pipeline = make(true);
  const Size size{8, 8};
  auto source = make_source(size);
  RenderTexture target = make_target(size);
  // Without this earlier call the region below would be ignored and the whole frame drawn.
  ASSERT_TRUE(pipeline.render_regions(source.Get(), size, target.target.Get(), size, std::nullopt));
  clear(target);
  ASSERT_TRUE(pipeline.render_regions(source.Get(), size, target.target.Get(), size,
                                      RegionList{{100, 100, 120, 120}}));
  for (const Bgra& p : read(target, size)) ASSERT_EQ(p, kMarker);
}

// The pipeline shares the context with its caller, so it must put back what it changes. The
// quality path is used with a reduction, which goes through the intermediates before it reaches
// the target.
TEST_F(SamplingPipelineOnDevice, LeavesRasterizerStateViewportsAndScissorsAsItFoundThem) {
  SamplingPipeline pipeline = make(false);
  D3D11_RASTERIZER_DESC desc{};
  desc.FillMode = D3D11_FILL_WIREFRAME;
  desc.CullMode = D3D11_CULL_NONE;
  ComPtr<ID3D11RasterizerState> mine;
  ASSERT_TRUE(SUCCEEDED(device_->CreateRasterizerState(&desc, mine.GetAddressOf())));
  // Two viewports against three scissors: a restore that kept only the first of each, or used one
  // count for both, would fail. The uneven depth range also has to survive.
  const D3D11_VIEWPORT viewports[2] = {{1, 2, 30, 40, 0, 1}, {5, 6, 7, 8, 0.25f, 0.5f}};
  const D3D11_RECT scissors[3] = {{1, 1, 2, 2}, {3, 3, 9, 9}, {0, 0, 5, 5}};
  context_->RSSetState(mine.Get());
  context_->RSSetViewports(2, viewports);
  context_->RSSetScissorRects(3, scissors);

  const Size source_size{16, 8};
  auto source = make_source(source_size);
  RenderTexture target = make_target({8, 4});
  ASSERT_TRUE(pipeline.render_regions(source.Get(), source_size, target.target.Get(), {8, 4},
                                      std::nullopt));

  ComPtr<ID3D11RasterizerState> state;
  context_->RSGetState(state.GetAddressOf());
  // Compares the pointers, so an equal state in another object would not do.
  EXPECT_EQ(state.Get(), mine.Get());
  D3D11_VIEWPORT got_viewports[16]{};
  // The count goes in as the capacity of the array and comes out as the number of viewports bound;
  // the scissor query below works the same way.
  UINT viewport_count = 16;
  context_->RSGetViewports(&viewport_count, got_viewports);
  ASSERT_EQ(viewport_count, 2u);
  EXPECT_EQ(std::memcmp(got_viewports, viewports, sizeof viewports), 0);
  D3D11_RECT got_scissors[16]{};
  UINT scissor_count = 16;
  context_->RSGetScissorRects(&scissor_count, got_scissors);
  ASSERT_EQ(scissor_count, 3u);
  EXPECT_EQ(std::memcmp(got_scissors, scissors, sizeof scissors), 0);
}

// The two functions give the source column and row that a target column and row must show. Plain
// function pointers suffice because the lambdas in the case list capture nothing.
struct QualityCase {
  Size source, target;
  int (*map_x)(int);
  int (*map_y)(int);
};

// GoogleTest finds this by argument-dependent lookup and prints, for example, "16x8 to 8x4"
// instead of the raw bytes of the case.
void PrintTo(const QualityCase& c, std::ostream* os) {
  *os << c.source.width << "x" << c.source.height << " to " << c.target.width << "x"
      << c.target.height;
}

class QualityPasses : public SamplingPipelineOnDevice,
                      public ::testing::WithParamInterface<QualityCase> {};

TEST_P(QualityPasses, ChainThroughTheIntermediatesIntoTheTarget) {
  const QualityCase& c = GetParam();
  SamplingPipeline pipeline = make(false);
  auto source = make_source(c.source);
  RenderTexture target = make_target(c.target);
  ASSERT_TRUE(
      pipeline.render_regions(source.Get(), c.source, target.target.Get(), c.target, std::nullopt));
  const std::vector<Bgra> pixels = read(target, c.target);
  for (int y = 0; y < c.target.height; ++y) {
    for (int x = 0; x < c.target.width; ++x) {
      ASSERT_EQ(pixels[y * c.target.width + x], source_pixel(c.map_x(x), c.map_y(y)))
          << x << "," << y;
    }
  }
}

// Pixel centres lie at x + 0.5. Halving gives (x + 0.5) * 16 / 8 = 2x + 1, so target column 3
// shows source column 7. Doubling gives (x + 0.5) * 4 / 8, cut to an integer: column 5 gives 2.75,
// hence 2, which is x / 2.
INSTANTIATE_TEST_SUITE_P(
    Sizes, QualityPasses,
    ::testing::Values(
        // Defringe into A, horizontal into the float B (8 x 8), vertical into the target.
        QualityCase{
            {16, 8}, {8, 4}, [](int x) { return 2 * x + 1; }, [](int y) { return 2 * y + 1; }},
        // Defringe straight into the target.
        QualityCase{{8, 6}, {8, 6}, [](int x) { return x; }, [](int y) { return y; }},
        // Defringe into A, upscale into the target.
        QualityCase{{4, 4}, {8, 8}, [](int x) { return x / 2; }, [](int y) { return y / 2; }}));

TEST_F(SamplingPipelineOnDevice, ACompileErrorFailsCreationWithTheCompilersMessage) {
  // Only the sampling text is malformed. The high-quality set is a good one, so the error can come
  // from nowhere else.
  auto pipeline = SamplingPipeline::create(device_, context_, true,
                                           {"float4 pixel_main( : SV_TARGET {", &high_quality_});
  ASSERT_FALSE(pipeline.has_value());
  EXPECT_EQ(pipeline.error().kind, RendererError::Kind::Failure);
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(pipeline.error().text.rfind("D3DCompile failed: HRESULT(0x", 0), 0u)
      << pipeline.error().text;
  const std::size_t separator = pipeline.error().text.find("); ");
  ASSERT_NE(separator, std::string::npos);
  // The separator is three characters long, so a longer text means that the compiler's own message
  // follows it.
  EXPECT_GT(pipeline.error().text.size(), separator + 3);
}

// The failed set is made by hand, without the compiler. A quality pipeline must return that stored
// error unchanged, while a high-performance one is created in spite of it.
TEST_F(SamplingPipelineOnDevice, ACachedHighQualityErrorFailsQualityPipelinesOnly) {
  const ProgramSet failed = std::unexpected(RendererError::failure("D3DCompile failed: x; y"));
  auto quality = SamplingPipeline::create(device_, context_, false, {sampling_text_, &failed});
  ASSERT_FALSE(quality.has_value());
  EXPECT_EQ(quality.error(), failed.error());
  EXPECT_TRUE(SamplingPipeline::create(device_, context_, true, {sampling_text_, &failed}));
}

// The real programs compile on Windows; Wine's compiler refuses some of them. Either way the
// outcome is a program or an error in the system's form, and it is printed for the record.
TEST(RealPrograms, CompileOrFailWithTheCompilersMessage) {
  // Holds views only; the texts they refer to must outlive the loop.
  struct Entry {
    std::string_view text, entry, profile;
  };
  const std::string& high_quality = high_quality_program_text();
  const Entry entries[] = {{sampling_program_text(), "vertex_main", "vs_5_0"},
                           {sampling_program_text(), "pixel_main", "ps_5_0"},
                           {high_quality, "defringe_main", "ps_5_0"},
                           {high_quality, "horizontal_main", "ps_5_0"},
                           {high_quality, "vertical_main", "ps_5_0"},
                           {high_quality, "upscale_main", "ps_5_0"}};
  for (const Entry& e : entries) {
    auto result = compile_hlsl(e.text, e.entry, e.profile);
    if (result) {
      EXPECT_FALSE(result->empty()) << e.entry;
      std::cout << e.entry << ": compiled, " << result->size() << " bytes\n";
    } else {
      // A failure is accepted only in this form, so an error of another kind still fails the test.
      EXPECT_EQ(result.error().text.rfind("D3DCompile failed: HRESULT(0x", 0), 0u);
      std::cout << e.entry << ": " << result.error().text << "\n";
    }
  }
}

}  // namespace
}  // namespace vorn::gpu_sampling
