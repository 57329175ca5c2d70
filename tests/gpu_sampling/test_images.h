#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gpu_sampling/cpu_image.h"

namespace vorn::gpu_sampling::testing {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Bgra8Image make_image(regions::Size size, const std::function<Rgb(int x, int y)>& colour);
Rgb pixel(const Bgra8Image& image, int x, int y);
// The largest per-channel difference of two images of the same size.
int max_difference(const Bgra8Image& a, const Bgra8Image& b);
std::string describe(Rgb c);

}  // namespace vorn::gpu_sampling::testing
