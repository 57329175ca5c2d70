#include "test_images.h"

#include <algorithm>
#include <cstdlib>

namespace vorn::gpu_sampling::testing {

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

int max_difference(const Bgra8Image& a, const Bgra8Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.bytes().size(); ++i) {
    worst = std::max(worst, std::abs(int{a.bytes()[i]} - int{b.bytes()[i]}));
  }
  return worst;
}

std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace vorn::gpu_sampling::testing
