#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/regions/region.h"

namespace vorn::gpu_sampling::regions {

// Regions and sizes in failure messages: (left, top)-(right, bottom) and WxH.
void PrintTo(const Region& r, std::ostream* os);
void PrintTo(const Size& s, std::ostream* os);

}  // namespace vorn::gpu_sampling::regions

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

// A vertical dark stroke on white with sub-pixel colour fringes on both sides (11x6).
Bgra8Image fringed_text();
// A dark stroke between two green bands on white: colour, not a fringe (9x5).
Bgra8Image coloured_band();

// Noise over every byte value, with alpha varying too, its first texels counting up from byte 0:
// each channel's conversion and every lane of a kernel's arithmetic see values of all kinds.
Bgra8Image noise(regions::Size size, std::uint32_t seed);

// The whole frame drawn by the CPU pipeline on one thread: the reference image.
Bgra8Image render_reference(bool high_performance, const Bgra8Image& source,
                            regions::Size target_size);

}  // namespace vorn::gpu_sampling::testing
