/*
 * Holds pixels in CPU memory: non-owning BGRA8 views with a byte stride, and two owning images,
 * one of bytes and one of floats. A view points into storage it does not keep alive, so replacing
 * or resizing an image's buffer invalidates the views taken from it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu_sampling/regions/region.h"

namespace vorn::gpu_sampling {

// A view of 8-bit BGRA pixels (DXGI_FORMAT_B8G8R8A8_UNORM), rows `stride` bytes apart.
struct Bgra8View {
  std::uint8_t* data = nullptr;
  regions::Size size;
  std::ptrdiff_t stride = 0;

  // y is not range-checked. The product is computed in std::ptrdiff_t, so large images do not
  // overflow 32 bits.
  std::uint8_t* row(std::int32_t y) const { return data + y * stride; }
};

struct ConstBgra8View {
  const std::uint8_t* data = nullptr;
  regions::Size size;
  std::ptrdiff_t stride = 0;

  ConstBgra8View() = default;
  ConstBgra8View(const std::uint8_t* d, regions::Size s, std::ptrdiff_t st)
      : data(d), size(s), stride(st) {}
  // Implicit on purpose of use: a writable view can be passed wherever a read-only one is
  // expected.
  ConstBgra8View(const Bgra8View& v) : data(v.data), size(v.size), stride(v.stride) {}
  const std::uint8_t* row(std::int32_t y) const { return data + y * stride; }
};

// An owned, tightly packed BGRA8 image.
class Bgra8Image {
 public:
  Bgra8Image() = default;
  // The width is widened before multiplying. A 1920 x 1080 image takes 8,294,400 bytes, all zero
  // at first.
  explicit Bgra8Image(regions::Size size)
      : size_(size), bytes_(static_cast<std::size_t>(size.width) * size.height * 4) {}

  regions::Size size() const { return size_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  Bgra8View view() { return {bytes_.data(), size_, std::ptrdiff_t{size_.width} * 4}; }
  ConstBgra8View view() const { return {bytes_.data(), size_, std::ptrdiff_t{size_.width} * 4}; }

 private:
  regions::Size size_;
  std::vector<std::uint8_t> bytes_;
};

// An owned RGBA image of 32-bit floats (DXGI_FORMAT_R32G32B32A32_FLOAT).
class Rgba32fImage {
 public:
  Rgba32fImage() = default;
  explicit Rgba32fImage(regions::Size size)
      : size_(size), values_(static_cast<std::size_t>(size.width) * size.height * 4) {}

  regions::Size size() const { return size_; }
  // Counts in floats, not bytes: row 2 of an image 100 wide starts at float 800.
  float* row(std::int32_t y) { return values_.data() + std::size_t(y) * size_.width * 4; }
  const float* row(std::int32_t y) const {
    return values_.data() + std::size_t(y) * size_.width * 4;
  }

 private:
  regions::Size size_;
  std::vector<float> values_;
};

}  // namespace vorn::gpu_sampling
