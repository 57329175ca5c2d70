/*
 * Checks the three steps behind the meter's picture: meter_face turns a status word and the theme
 * into three segment masks and a colour, layout_meter turns a taskbar's client area into the
 * meter's rectangle, and rasterise_meter turns a face into pixels. The first two are driven by
 * tables of cases. The third goes through picture, which renders to text so that a wrong pixel can
 * be read off a failure. When VORN_ARTIFACTS is defined, a last test chains faces and rasterising
 * and writes PNG files.
 */
#include "win32_taskbar_meter/meter_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/png.h"
#include "tray_host/tray_icon_pixels.h"

namespace vorn::win32_taskbar_meter {
namespace {

// The flags lie above the low 32 bits, which carry the rate as a signed number: 0xFFFF'FFFF there
// must show as 0, not as a huge rate.
constexpr std::uint64_t kRate = 1ull << 32;
constexpr std::uint64_t kRunning = 1ull << 40;
constexpr std::uint64_t kError = 1ull << 48;
constexpr std::uint64_t kStreamOnly = 1ull << 56;

struct FaceCase {
  const char* name;
  std::uint64_t word;
  bool light;
  MeterFace face;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class Face : public ::testing::TestWithParam<FaceCase> {};

TEST_P(Face, FollowsTheWordAndTheTheme) {
  EXPECT_EQ(meter_face(GetParam().word, GetParam().light), GetParam().face);
}

// The rate is held to 0..999, so 1000 gives three nines. A rate without the running flag gives
// dashes, as does an empty word. The error flag wins over stream-only and over a rate, and
// stream-only wins over a rate. The error face has its own colour in each theme; the other faces
// share the theme's plain colour.
INSTANTIATE_TEST_SUITE_P(
    Words, Face,
    ::testing::Values(
        FaceCase{"rate_7", kRate | kRunning | 7, false, {{0x3F, 0x3F, 0x07}, 0xFFCACACA}},
        FaceCase{"rate_1000", kRate | kRunning | 1000, true, {{0x6F, 0x6F, 0x6F}, 0xFF343236}},
        FaceCase{"negative_rate",
                 kRate | kRunning | 0xFFFF'FFFFu,
                 false,
                 {{0x3F, 0x3F, 0x3F}, 0xFFCACACA}},
        FaceCase{"rate_not_running", kRate | 60, false, {{0x40, 0x40, 0x40}, 0xFFCACACA}},
        FaceCase{"nothing", 0, true, {{0x40, 0x40, 0x40}, 0xFF343236}},
        FaceCase{"error_dark", kError | kStreamOnly, false, {{0x79, 0x50, 0x50}, 0xFFFFB4AB}},
        FaceCase{
            "error_light", kError | kRate | kRunning | 5, true, {{0x79, 0x50, 0x50}, 0xFFBA1A1A}},
        FaceCase{"stream_only",
                 kStreamOnly | kRate | kRunning | 5,
                 true,
                 {{0x54, 0x77, 0x54}, 0xFF343236}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct LayoutCase {
  const char* name;
  MeterRect client;
  std::int32_t notify_left;
  std::uint32_t dpi;
  // Empty where the taskbar has no room for a meter.
  std::optional<MeterRect> meter;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheMeterLeftOfTheNotificationArea) {
  EXPECT_EQ(layout_meter(GetParam().client, GetParam().notify_left, GetParam().dpi),
            GetParam().meter);
}

// At scale 1 the meter is 58 wide with a gap of 4, so 1700 gives 1696 and 1638. At 144 dpi both
// grow by 1.5 to 87 and 6: 2500 gives 2494 and 2407. With a height of just 40 the expected width
// is 64 and the gap 4, which is 40/36 of the design rather than 1.5. The case just_fits ends with
// its left edge at exactly 0.
INSTANTIATE_TEST_SUITE_P(
    Taskbars, Layout,
    ::testing::Values(
        LayoutCase{"dpi96_height36", {0, 0, 1920, 36}, 1700, 96, MeterRect{1638, 0, 1696, 36}},
        LayoutCase{"dpi144_height54", {0, 0, 2880, 54}, 2500, 144, MeterRect{2407, 0, 2494, 54}},
        LayoutCase{"dpi144_height40", {0, 0, 2880, 40}, 2500, 144, MeterRect{2432, 0, 2496, 40}},
        LayoutCase{
            "dpi_below_96_counts_as_96", {0, 0, 1920, 72}, 1700, 72, MeterRect{1638, 0, 1696, 72}},
        LayoutCase{"docked_at_a_side", {0, 0, 62, 1040}, 30, 96, std::nullopt},
        LayoutCase{"just_fits", {0, 0, 400, 36}, 62, 96, MeterRect{0, 0, 58, 36}},
        LayoutCase{"notification_area_beyond_the_right", {0, 0, 400, 36}, 401, 96, std::nullopt},
        LayoutCase{"no_height", {0, 10, 400, 10}, 300, 96, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The picture as text: '#' for the face's colour, '.' for the background, '?' for anything else.
std::vector<std::string> picture(const MeterFace& face, int width, int height) {
  // The filler is neither the face's colour nor the background, so a pixel that rasterise_meter
  // leaves unwritten comes out as '?'.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xDEADBEEF);
  rasterise_meter(face, width, height, pixels);
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      row += p == face.colour ? '#' : p == kMeterBackground ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Rasterise, HalfScaleRoundsHalvesAwayFromZero) {
  // At half scale segment b of the first cell spans rows 0.5..5.5 and c 6.5..11: 5.5 and 6.5
  // round up, so the two strokes end at row 6 and start at row 7.
  const MeterFace one{{0x06, 0x00, 0x40}, 0xFF112233};
  // The lone bar in row 6 is the last cell's middle segment: its design rows 11 to 13 halve to 5.5
  // and 6.5, which round to 6 and 7 and leave one row.
  EXPECT_EQ(picture(one, 29, 12), (std::vector<std::string>{
                                      ".............................",
                                      "........#....................",
                                      "........#....................",
                                      "........#....................",
                                      "........#....................",
                                      "........#....................",
                                      ".....................#####...",
                                      "........#....................",
                                      "........#....................",
                                      "........#....................",
                                      "........#....................",
                                      ".............................",
                                  }));
}

TEST(Rasterise, DesignSizeCentredInATallerMeter) {
  // Bit 0x40 is the middle bar and 0x01 the top bar, so just the last cell has both.
  const MeterFace dashes{{0x40, 0x40, 0x41}, 0xFF010203};
  const auto rows = picture(dashes, 58, 30);
  // Offset (30 - 24) / 2 = 3: the middle bar is rows 14 and 15, the top bar of the last cell
  // rows 3 and 4, columns 42 to 51.
  for (int y = 0; y < 30; ++y) {
    std::string expected(58, '.');
    // The cells repeat every 18 columns, so the bars start at columns 6, 24 and 42, each 10 wide.
    if (y == 14 || y == 15)
      for (int cell = 0; cell < 3; ++cell) expected.replace(6 + 18 * cell, 10, 10, '#');
    if (y == 3 || y == 4) expected.replace(42, 10, 10, '#');
    EXPECT_EQ(rows[static_cast<std::size_t>(y)], expected) << "row " << y;
  }
}

#ifdef VORN_ARTIFACTS
// The pictures people review: the tray icon, and the meter's faces in both themes at the
// design size of a 48-pixel taskbar.
TEST(ReviewPictures, TheIconAndEveryFaceInBothThemes) {
  const std::filesystem::path folder = VORN_ARTIFACTS;
  std::filesystem::create_directories(folder);
  auto write = [&](const std::string& name, int width, int height,
                   std::span<const std::uint32_t> pixels) {
    // The stream is a temporary that closes at the end of this statement, so the size read next is
    // that of the finished file.
    std::ofstream(folder / name, std::ios::binary) << core::encode_png(width, height, pixels);
    EXPECT_GT(std::filesystem::file_size(folder / name), 0u) << name;
  };
  const tray_host::IconPixels icon = tray_host::tray_icon_pixels();
  write("tray_icon.png", icon.width, icon.height,
        {icon.argb, static_cast<std::size_t>(icon.width * icon.height)});
  const struct {
    const char* name;
    std::uint64_t word;
  } faces[] = {{"digits", kRate | kRunning | 60},
               {"err", kRate | kRunning | kError},
               {"nan", kRate | kRunning | kStreamOnly},
               {"dashes", 0}};
  for (const auto& face : faces) {
    std::vector<std::uint32_t> dark(58 * 48), light(58 * 48);
    rasterise_meter(meter_face(face.word, false), 58, 48, dark);
    rasterise_meter(meter_face(face.word, true), 58, 48, light);
    // This holds for the error face too, because its colour also differs between the themes.
    EXPECT_NE(dark, light) << face.name;
    write(std::string("meter_") + face.name + "_dark.png", 58, 48, dark);
    write(std::string("meter_") + face.name + "_light.png", 58, 48, light);
  }
}
#endif

}  // namespace
}  // namespace vorn::win32_taskbar_meter
