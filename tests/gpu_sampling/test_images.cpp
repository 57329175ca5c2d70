/*
 * Makes small pictures from a colour function, a fixed row or a seeded generator, and measures how
 * far two pictures differ. Everything works on BGRA bytes, while colours are passed around as Rgb.
 * The reference renderer draws such a picture with the CPU pipeline, so that other renderers can
 * be held against it.
 */
#include "test_images.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "gpu_sampling/cpu_pipeline.h"

namespace vorn::gpu_sampling::regions {

void PrintTo(const Region& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }

}  // namespace vorn::gpu_sampling::regions

namespace vorn::gpu_sampling::testing {

// Calls `colour` once per pixel, row by row, and swaps its channels into b, g, r order with an
// opaque alpha.
Bgra8Image make_image(regions::Size size, const std::function<Rgb(int x, int y)>& colour) {
  Bgra8Image image(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const Rgb c = colour(x, y);
      std::uint8_t* p = image.view().row(y) + x * 4;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 255;
    }
  }
  return image;
}

Rgb pixel(const Bgra8Image& image, int x, int y) {
  const std::uint8_t* p = image.view().row(y) + x * 4;
  return {p[2], p[1], p[0]};
}

// Alpha counts too. The loop runs over the size of `a`, so `b` must be at least as large. Widening
// to int keeps a difference such as 10 - 250 = -240 from wrapping.
int max_difference(const Bgra8Image& a, const Bgra8Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.bytes().size(); ++i) {
    worst = std::max(worst, std::abs(int{a.bytes()[i]} - int{b.bytes()[i]}));
  }
  return worst;
}

Bgra8Image fringed_text() {
  const Rgb row[11] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
                       {255, 190, 110}, {20, 20, 20},    {110, 190, 255}, {255, 255, 255},
                       {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  return make_image({11, 6}, [&](int x, int) { return row[x]; });
}

Bgra8Image coloured_band() {
  const Rgb row[9] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255},
                      {120, 230, 120}, {20, 20, 20},    {120, 230, 120},
                      {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  return make_image({9, 5}, [&](int x, int) { return row[x]; });
}

std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The same seed gives the same picture. The ramp overwrites the first 256 bytes, which is 64
// texels; a smaller image gets only the start of it.
Bgra8Image noise(regions::Size size, std::uint32_t seed) {
  Bgra8Image image(size);
  std::mt19937 random(seed);
  for (std::uint8_t& byte : image.bytes()) byte = static_cast<std::uint8_t>(random());
  for (std::size_t i = 0; i < 256 && i < image.bytes().size(); ++i) {
    image.bytes()[i] = static_cast<std::uint8_t>(i);
  }
  return image;
}

// The pipeline is new on each call, so nothing carries over from an earlier frame.
Bgra8Image render_reference(bool high_performance, const Bgra8Image& source,
                            regions::Size target_size) {
  RowPool pool(1);
  CpuSamplingPipeline pipeline(high_performance, pool);
  Bgra8Image target(target_size);
  pipeline.render_regions(source.view(), target.view(), std::nullopt);
  return target;
}

}  // namespace vorn::gpu_sampling::testing
