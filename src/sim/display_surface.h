#pragma once

// What a display shows: the image a swap chain last presented onto it, or else its desktop.
// A swap chain's back buffer lives in $VORN_SIM_ROOT/presented/<monitor>, mapped by every
// process that reads it, so a present copies nothing and vorn_simctl reads what was presented.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "platform/unique_fd_posix.h"
#include "sim/desktop_image.h"

namespace vorn::sim {

class DisplaySurface {
 public:
  static std::expected<std::unique_ptr<DisplaySurface>, std::string> create(
      std::string_view monitor, std::int32_t width, std::int32_t height);
  // The display shows its desktop again.
  ~DisplaySurface();
  DisplaySurface(const DisplaySurface&) = delete;
  DisplaySurface& operator=(const DisplaySurface&) = delete;

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::uint8_t* pixels() { return pixels_; }
  std::ptrdiff_t stride() const { return std::ptrdiff_t{width_} * 4; }
  // Until the first present, writes `rows` whole rows from `from` (packed, stride() apart) at
  // row `first`, as a store through pixels() would, but through the file: the mapping's first
  // store to each of its pages costs a fault of its own, most of a first frame's copy. False
  // when it wrote nothing (after the first present the mapping is the cheaper way, its faults
  // taken once) or the write failed (the rows may then be written in part).
  bool write_rows(std::int32_t first, std::int32_t rows, const std::uint8_t* from);
  // The back buffer's pixels are now what the display shows.
  void present();

 private:
  DisplaySurface(std::filesystem::path path, platform::UniqueFd file, ino_t inode, void* mapping,
                 std::size_t size, std::int32_t width, std::int32_t height);
  std::filesystem::path path_;
  platform::UniqueFd file_;
  ino_t inode_;
  void* mapping_;
  std::size_t size_;
  std::int32_t width_;
  std::int32_t height_;
  std::uint8_t* pixels_;
  bool presented_ = false;
};

// The image last presented onto the monitor; none while no swap chain presents there.
std::optional<Image> presented_image(std::string_view monitor);

// What vorn_simctl screenshot saves: the image presented onto the monitor, or its desktop.
std::expected<Image, std::string> screenshot(std::string_view monitor, core::Clock& clock);

// A PNG file of the image (8-bit RGB).
std::expected<void, std::string> write_png(const std::filesystem::path& path, const Image& image);

}  // namespace vorn::sim
