// What a display shows, as other processes of the root read it, and its PNG file.
#include "sim/display_surface.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "sim/desktop_duplication.h"
#include "simctl.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

using testing_simctl::simctl;

// The PNG's pixels, as BGRA with an opaque fourth byte.
std::optional<Image> read_png(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_BGRA;
  Image image(static_cast<std::int32_t>(png.width), static_cast<std::int32_t>(png.height));
  if (!png_image_finish_read(&png, nullptr, image.bgra.data(), 0, nullptr)) return std::nullopt;
  return image;
}

TEST(DisplaySurface, AScreenshotIsThePresentedImageWhileThereIsOneAndElseTheDesktop) {
  test::ScopedRoot root(default_machine());
  const std::string file = (root.path() / "shot.png").string();
  ASSERT_EQ(simctl("screenshot desk " + file), "");
  const auto desktop = current_desktop("desk", core::steady_clock());
  ASSERT_TRUE(desktop);
  auto shot = read_png(file);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(shot->bgra == desktop->bgra);

  {
    auto surface = DisplaySurface::create("desk", 4, 2);
    ASSERT_TRUE(surface);
    for (int i = 0; i < 4 * 2 * 4; ++i)
      (*surface)->pixels()[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 7);
    EXPECT_FALSE(presented_image("desk"));  // nothing presented yet
    (*surface)->present();
    ASSERT_EQ(simctl("screenshot desk " + file), "");
    shot = read_png(file);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 4);
    EXPECT_TRUE(std::equal(shot->bgra.begin(), shot->bgra.end(), (*surface)->pixels()));
  }
  ASSERT_EQ(simctl("screenshot desk " + file), "");
  shot = read_png(file);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 2560);
}

// A new surface is black to its last pixel, also one larger than a single write fills.
TEST(DisplaySurface, ANewSurfaceIsBlackToItsEnd) {
  test::ScopedRoot root(default_machine());
  auto surface = DisplaySurface::create("desk", 1500, 1000);
  ASSERT_TRUE(surface);
  (*surface)->pixels()[std::size_t{1500} * 1000 * 4 - 1] = 255;
  (*surface)->present();
  const auto presented = presented_image("desk");
  ASSERT_TRUE(presented);
  ASSERT_EQ(presented->bgra.size(), std::size_t{1500} * 1000 * 4);
  EXPECT_EQ(presented->bgra.back(), 255);
  EXPECT_TRUE(std::all_of(presented->bgra.begin(), presented->bgra.end() - 1,
                          [](std::uint8_t byte) { return byte == 0; }));
}

// Rows written through the file are what the surface's own pixels and another process's read
// show; the rows around them stay as they were.
TEST(DisplaySurface, RowsWrittenThroughTheFileAreWhatThePixelsShow) {
  test::ScopedRoot root(default_machine());
  auto surface = DisplaySurface::create("desk", 3, 4);
  ASSERT_TRUE(surface);
  DisplaySurface& s = **surface;
  std::vector<std::uint8_t> rows(3 * 4 * 2);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(s.write_rows(1, 2, rows.data()));
  const std::uint8_t* pixels = s.pixels();
  std::vector<std::uint8_t> expected(3 * 4 * 4, 0);
  std::copy(rows.begin(), rows.end(), expected.begin() + 3 * 4);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels));
  s.present();
  const auto presented = presented_image("desk");
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->bgra, expected);
}

// Once presented, a surface is written through its mapping only.
TEST(DisplaySurface, RowsAreWrittenThroughTheFileOnlyBeforeTheFirstPresent) {
  test::ScopedRoot root(default_machine());
  auto surface = DisplaySurface::create("desk", 2, 2);
  ASSERT_TRUE(surface);
  DisplaySurface& s = **surface;
  EXPECT_FALSE(s.write_rows(2, 1, s.pixels()));  // past the last row
  const std::vector<std::uint8_t> row(2 * 4, 7);
  ASSERT_TRUE(s.write_rows(0, 1, row.data()));
  s.present();
  EXPECT_FALSE(s.write_rows(1, 1, row.data()));
  EXPECT_EQ(s.pixels()[2 * 4], 0);
}

// A surface that cannot take its place leaves no file behind, and the display shows what it
// showed before.
TEST(DisplaySurface, ASurfaceThatCannotBePlacedLeavesNoFile) {
  test::ScopedRoot root(default_machine());
  const std::filesystem::path presented = root.path() / "presented";
  std::filesystem::create_directories(presented / "desk" / "in-the-way");
  const auto surface = DisplaySurface::create("desk", 4, 2);
  ASSERT_FALSE(surface);
  EXPECT_NE(surface.error().find("cannot place"), std::string::npos) << surface.error();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(presented))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"desk"});
  EXPECT_FALSE(presented_image("desk"));
}

TEST(DisplaySurface, AScreenshotOfNoMonitorOrToNoFileFails) {
  test::ScopedRoot root(default_machine());
  EXPECT_NE(simctl("screenshot nowhere " + (root.path() / "a.png").string()).find("nowhere"),
            std::string::npos);
  EXPECT_NE(
      simctl("screenshot desk " + (root.path() / "no/such/a.png").string()).find("cannot write"),
      std::string::npos);
}

}  // namespace
}  // namespace vorn::sim
