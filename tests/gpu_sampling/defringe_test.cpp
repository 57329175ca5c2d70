// Every kernel's defringe against the scalar program, byte for byte.

#include "gpu_sampling/defringe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gpu_sampling/exact_area.h"
#include "test_images.h"

namespace vorn::gpu_sampling::defringe {
namespace {

ScaleParameters scale_of(const Bgra8Image& image) {
  const regions::Size size = image.size();
  return {static_cast<float>(size.width), static_cast<float>(size.height),
          static_cast<float>(size.width), static_cast<float>(size.height)};
}

// Columns [left, right) of every row of `image`, drawn as a defringe pass over the whole image by
// the scalar program.
std::vector<std::uint8_t> draw_scalar(const Bgra8Image& image, std::int32_t left,
                                      std::int32_t right) {
  const auto row_bytes = static_cast<std::size_t>(right - left) * 4;
  std::vector<std::uint8_t> out(row_bytes * static_cast<std::size_t>(image.size().height));
  for (std::int32_t y = 0; y < image.size().height; ++y) {
    draw_reference(image.view(), scale_of(image), y, left, right,
                   out.data() + row_bytes * static_cast<std::size_t>(y));
  }
  return out;
}

// The same by a kernel, as one draw whose rows go through `cache`.
std::vector<std::uint8_t> draw(const exact_area::Kernel& kernel, RowCache& cache,
                               const Bgra8Image& image, std::int32_t left, std::int32_t right) {
  const auto row_bytes = static_cast<std::size_t>(right - left) * 4;
  std::vector<std::uint8_t> out(row_bytes * static_cast<std::size_t>(image.size().height));
  const std::uint64_t id = exact_area::next_draw_id();
  for (std::int32_t y = 0; y < image.size().height; ++y) {
    const Row row(cache, id, image.view(), scale_of(image), y, left, right, kernel.defringe_texels);
    kernel.defringe(row, left, right, out.data() + row_bytes * static_cast<std::size_t>(y));
  }
  return out;
}

void put(Bgra8Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
         std::uint8_t a = 255) {
  std::uint8_t* p = image.view().row(y) + x * 4;
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

// A seeded desktop-like image: a light or dark background, near grey or not, under shapes of
// four kinds, so that the program meets all of its paths: text strokes drawn at three times the
// horizontal resolution, one sub-pixel per channel (R, G, B or B, G, R by image), upright or
// slanted, whose partly covered pixels are the sub-pixel fringes (edges, stroke pairs, the gate,
// and the stroke search, which follows a stroke up and down); weakly tinted patches (a window
// that is flat and weakly coloured); strongly coloured patches (flat and coloured, without
// neutral anchors); and noise over every byte value, alpha included.
Bgra8Image desktop_like(regions::Size size, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto byte = [&](int lo, int hi) { return static_cast<std::uint8_t>(uniform(lo, hi)); };
  Bgra8Image image(size);
  const bool dark = uniform(0, 3) == 0;
  const bool bgr = uniform(0, 1) == 0;
  const std::uint8_t back = dark ? byte(10, 50) : byte(220, 255);
  const std::uint8_t back_tint = uniform(0, 1) == 0 ? 0 : byte(1, 6);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      put(image, x, y, back, back,
          static_cast<std::uint8_t>(dark ? back + back_tint : back - back_tint));
    }
  }
  const int shapes = std::max(2, size.width * size.height / 30);
  for (int s = 0; s < shapes; ++s) {
    const int kind = uniform(0, 9);
    const int x0 = uniform(0, size.width - 1);
    const int y0 = uniform(0, size.height - 1);
    const int height = uniform(1, std::min(size.height, 24));
    if (kind < 7) {
      // A stroke 2 to 8 sub-pixels wide, its left edge at sub-pixel `left` in row y0.
      const float ink =
          dark ? static_cast<float>(uniform(180, 255)) : static_cast<float>(uniform(0, 70));
      const float width = static_cast<float>(uniform(2, 8));
      const float slope = std::array{0.0f, 0.0f, 0.0f, 0.35f, -0.35f, 1.0f, -1.5f}[uniform(0, 6)];
      const float left = static_cast<float>(x0 * 3 + uniform(0, 2));
      for (int y = y0; y < std::min(size.height, y0 + height); ++y) {
        const float from = left + slope * static_cast<float>(y - y0);
        for (int x = std::max(0, static_cast<int>(from / 3.0f) - 1);
             x < std::min(size.width, static_cast<int>((from + width) / 3.0f) + 2); ++x) {
          std::uint8_t* p = image.view().row(y) + x * 4;
          for (int k = 0; k < 3; ++k) {
            const float sub = static_cast<float>(x * 3 + k);
            const float cover =
                std::clamp(std::min(sub + 1.0f, from + width) - std::max(sub, from), 0.0f, 1.0f);
            std::uint8_t& channel = p[bgr ? k : 2 - k];  // bytes are B, G, R
            channel = static_cast<std::uint8_t>(
                std::lround(channel + (ink - static_cast<float>(channel)) * cover));
          }
        }
      }
      continue;
    }
    const int width = uniform(2, 9);
    const std::uint8_t tint = byte(1, 18);
    const std::uint8_t base = byte(0, 255 - 18);
    const std::uint8_t colour[3] = {byte(0, 255), byte(0, 255), byte(0, 255)};
    for (int y = y0; y < std::min(size.height, y0 + height); ++y) {
      for (int x = x0; x < std::min(size.width, x0 + width); ++x) {
        if (kind == 7) {
          put(image, x, y, base, static_cast<std::uint8_t>(base + tint), base);
        } else if (kind == 8) {
          put(image, x, y, colour[0], colour[1], colour[2]);
        } else {
          put(image, x, y, byte(0, 255), byte(0, 255), byte(0, 255), byte(0, 255));
        }
      }
    }
  }
  return image;
}

struct ImageCase {
  std::string name;
  std::function<Bgra8Image()> image;
  // The columns drawn, from the left and right edges inwards.
  std::int32_t left_inset, right_inset;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

std::vector<ImageCase> image_cases() {
  std::vector<ImageCase> cases = {
      {"FringedText", testing::fringed_text, 0, 0},
      {"ColouredBand", testing::coloured_band, 0, 0},
      {"FringedTextInner", testing::fringed_text, 3, 2},
  };
  // Widths around and between the vector widths (4, 8, 16), so that every kernel has partial
  // vectors; heights from one row (every fetch above and below clamped) to more than the stroke
  // search's reach.
  const regions::Size sizes[] = {{1, 1},  {3, 2},   {5, 7},   {8, 3},   {13, 9},
                                 {16, 5}, {17, 40}, {31, 12}, {64, 33}, {101, 20}};
  std::uint32_t seed = 1;
  for (const regions::Size size : sizes) {
    for (const auto& [left, right] : {std::pair{0, 0}, std::pair{size.width / 3, size.width / 4}}) {
      if (left + right >= size.width) continue;
      const std::uint32_t s = seed++;
      cases.push_back({"DesktopLike" + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + "Seed" + std::to_string(s),
                       [size, s] { return desktop_like(size, s); }, left, right});
    }
  }
  return cases;
}

class DefringeKernels : public ::testing::TestWithParam<ImageCase> {};

TEST_P(DefringeKernels, EveryKernelGivesTheScalarProgramsBytes) {
  const ImageCase& c = GetParam();
  const Bgra8Image image = c.image();
  const std::int32_t left = c.left_inset;
  const std::int32_t right = image.size().width - c.right_inset;
  const std::vector<std::uint8_t> reference = draw_scalar(image, left, right);
  for (const exact_area::Kernel& kernel : exact_area::kernels()) {
    RowCache cache;
    const std::vector<std::uint8_t> bytes = draw(kernel, cache, image, left, right);
    ASSERT_EQ(bytes.size(), reference.size());
    const auto width = static_cast<std::size_t>(right - left);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(int{bytes[i]}, int{reference[i]})
          << kernel.name << ": pixel (" << left + static_cast<std::int32_t>(i / 4 % width) << ", "
          << i / 4 / width << "), channel " << i % 4;
    }
  }
}

std::string name_of(const ::testing::TestParamInfo<ImageCase>& case_info) {
  return case_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Images, DefringeKernels, ::testing::ValuesIn(image_cases()), name_of);

// The generated images are only worth comparing if the program changes pixels of them.
TEST(DefringeReference, ChangesFringesOfTheGeneratedImages) {
  const Bgra8Image image = desktop_like({64, 33}, 7);
  const std::vector<std::uint8_t> out = draw_scalar(image, 0, 64);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < out.size(); ++i) changed += out[i] != image.bytes()[i];
  EXPECT_GT(changed, 0u);
}

TEST(DefringeRows, AreNotTakenFromAnEarlierDraw) {
  // Two frames of one size in one buffer, as captured frames arrive, drawn by one thread: every
  // row the second draw reads is still in the cache from the first, and must be converted again.
  const Bgra8Image first = desktop_like({40, 3}, 3);
  const Bgra8Image second = desktop_like({40, 3}, 4);
  for (const exact_area::Kernel& kernel : exact_area::kernels()) {
    Bgra8Image frame = first;
    RowCache cache;
    draw(kernel, cache, frame, 0, 40);
    frame.bytes() = second.bytes();
    EXPECT_EQ(draw(kernel, cache, frame, 0, 40), draw_scalar(second, 0, 40)) << kernel.name;
  }
}

}  // namespace
}  // namespace vorn::gpu_sampling::defringe
