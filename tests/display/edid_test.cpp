#include "display/edid.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vorn::display {
namespace {

// A 128-byte EDID with a valid header and nothing else; the cases fill in what they test.
std::vector<std::uint8_t> blank_edid() {
  std::vector<std::uint8_t> e(128, 0);
  constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(kHeader.begin(), kHeader.end(), e.begin());
  return e;
}

// A detailed timing descriptor at offset d: clock in 10 kHz units, active and blanking sizes,
// image size in millimetres.
void put_timing(std::vector<std::uint8_t>& e, std::size_t d, std::uint32_t clock,
                std::uint32_t h_active, std::uint32_t h_blank, std::uint32_t v_active,
                std::uint32_t v_blank, std::uint32_t width_mm, std::uint32_t height_mm) {
  auto byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  e[d] = byte(clock);
  e[d + 1] = byte(clock >> 8);
  e[d + 2] = byte(h_active);
  e[d + 3] = byte(h_blank);
  e[d + 4] = byte((h_active >> 8) << 4 | (h_blank >> 8));
  e[d + 5] = byte(v_active);
  e[d + 6] = byte(v_blank);
  e[d + 7] = byte((v_active >> 8) << 4 | (v_blank >> 8));
  e[d + 12] = byte(width_mm);
  e[d + 13] = byte(height_mm);
  e[d + 14] = byte((width_mm >> 8) << 4 | (height_mm >> 8));
}

// 1920x1080 at 148.5 MHz (2200 x 1125 total), 597 x 336 mm, preferred timing is native.
std::vector<std::uint8_t> full_hd_edid() {
  auto e = blank_edid();
  e[24] = 0x02;
  put_timing(e, 54, 14850, 1920, 280, 1080, 45, 597, 336);
  return e;
}

EdidInfo sized(double w, double h, std::optional<std::uint32_t> refresh) { return {w, h, refresh}; }

TEST(Edid, ReadsSizeAndPreferredRefreshOfTheFirstTiming) {
  EXPECT_EQ(parse_edid(full_hd_edid()), sized(597, 336, 60000));
}

TEST(Edid, KeepsEveryByteBeyondTheFirstBlock) {
  auto e = full_hd_edid();
  e.resize(256, 0xAB);
  EXPECT_EQ(parse_edid(e), sized(597, 336, 60000));
}

TEST(Edid, ShortOrWrongHeaderTellsNothing) {
  auto short_edid = full_hd_edid();
  short_edid.resize(127);
  EXPECT_EQ(parse_edid(short_edid), EdidInfo{});
  auto wrong_header = full_hd_edid();
  wrong_header[7] = 0xFF;
  EXPECT_EQ(parse_edid(wrong_header), EdidInfo{});
  EXPECT_EQ(parse_edid({}), EdidInfo{});
}

TEST(Edid, SizeComesFromTheSecondDescriptorWhenTheFirstIsAName) {
  auto e = blank_edid();
  e[24] = 0x02;
  e[54 + 3] = 0xFC;  // the first descriptor names the display: pixel clock 0
  put_timing(e, 72, 14850, 1920, 280, 1080, 45, 527, 296);
  EXPECT_EQ(parse_edid(e), sized(527, 296, std::nullopt));
}

TEST(Edid, FallsBackToTheMaximumImageSizeInCentimetres) {
  auto e = full_hd_edid();
  e[54 + 12] = 0;  // the timing has no image size
  e[54 + 13] = 0;
  e[54 + 14] = 0;
  e[21] = 60;
  e[22] = 34;
  EXPECT_EQ(parse_edid(e), sized(600, 340, 60000));
  e[22] = 0;
  EXPECT_EQ(parse_edid(e), (EdidInfo{std::nullopt, std::nullopt, 60000}));
}

TEST(Edid, ImageSizeUsesTheHighNibbles) {
  auto e = blank_edid();
  put_timing(e, 54, 24150, 2560, 160, 1440, 41, 0x2A5, 0x17C);
  EXPECT_EQ(parse_edid(e), sized(677, 380, std::nullopt));
}

struct RefreshCase {
  const char* name;
  void (*change)(std::vector<std::uint8_t>&);
  std::optional<std::uint32_t> millihz;
};

// Names the case in test listings.
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class EdidPreferredRefresh : public testing::TestWithParam<RefreshCase> {};

TEST_P(EdidPreferredRefresh, NeedsANativeProgressiveTiming) {
  auto e = full_hd_edid();
  GetParam().change(e);
  EXPECT_EQ(parse_edid(e).preferred_refresh_millihz, GetParam().millihz);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdidPreferredRefresh,
    testing::Values(
        RefreshCase{"Native", [](auto&) {}, 60000},
        RefreshCase{"NotMarkedNative", [](auto& e) { e[24] = 0; }, std::nullopt},
        RefreshCase{"Interlaced", [](auto& e) { e[71] = 0x80; }, std::nullopt},
        RefreshCase{"NoHorizontalActive", [](auto& e) { e[56] = 0, e[58] &= 0x0F; }, std::nullopt},
        RefreshCase{"NoVerticalActive", [](auto& e) { e[59] = 0, e[61] &= 0x0F; }, std::nullopt},
        // 2560x1440 at 241.5 MHz over 2720 x 1481: 59950.55 mHz rounds to 59951.
        RefreshCase{"RoundsToNearest",
                    [](auto& e) { put_timing(e, 54, 24150, 2560, 160, 1440, 41, 597, 336); },
                    59951},
        // 10 kHz over 2200 x 1125 is about 40 mHz: below 1 Hz.
        RefreshCase{"BelowOneHertz", [](auto& e) { e[54] = 1, e[55] = 0; }, std::nullopt},
        // 655.35 MHz over a 16 x 16 total is far above 1000 Hz.
        RefreshCase{"AboveOneThousandHertz",
                    [](auto& e) { put_timing(e, 54, 65535, 8, 8, 8, 8, 597, 336); }, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn::display
