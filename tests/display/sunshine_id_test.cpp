/*
 * Checks the SHA-1 helper against known digests, then the display id built on it. Most id tests go
 * through id_of, which chains two steps: sunshine_name_bytes gathers the bytes that name a
 * display, from the EDID and instance id or else the device path, and sunshine_id turns them into
 * a braced id. The last two tests look at the steps separately.
 */
#include "display/sunshine_id.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "display/sha1.h"

namespace vorn::display {
namespace {

std::string hex(const Sha1Digest& digest) {
  std::string out;
  for (std::uint8_t b : digest) {
    out += "0123456789abcdef"[b >> 4];
    out += "0123456789abcdef"[b & 0x0F];
  }
  return out;
}

std::string sha1_hex(std::string_view text) {
  // A failed hash becomes a text that equals none of the expected digests, so it shows up as an
  // ordinary mismatch.
  auto digest = sha1(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return digest ? hex(*digest) : "no digest";
}

TEST(Sha1, MatchesTheStandardTestVectors) {
  EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 characters need a second 64-byte block, because the padding byte and the 8-byte
  // length bring them to 65.
  EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1_hex(std::string(1'000'000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

constexpr char16_t kDevicePath[] =
    u"\\\\?\\DISPLAY#ABC1234#5&1a2b3c&UID256#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

std::optional<std::string> id_of(const std::vector<std::uint8_t>& edid,
                                 std::optional<std::u16string> instance_id) {
  return sunshine_id(sunshine_name_bytes(edid, instance_id, kDevicePath));
}

// The expected ids were computed once with an independent SHA-1 over 16 zero bytes followed
// by the name bytes.
TEST(SunshineId, NamesTheEdidAndTheInstanceIdWithoutItsThirdField) {
  EXPECT_EQ(id_of(counting_bytes(128), u"DISPLAY\\ABC1234\\5&1a2b3c&0&UID256"),
            "{7cd1c007-d9dc-54d7-ac09-3f22682f3628}");
}

TEST(SunshineId, UsesAShortEdidAsItIs) {
  EXPECT_EQ(id_of(counting_bytes(127), u"A&B&C&D"), "{b4b21381-c8d8-5bc1-b5ed-9ebfc02939b2}");
}

TEST(SunshineId, FallsBackToTheDevicePath) {
  const std::string by_path = "{eff32f7a-176a-56bf-a1a9-f4af10908974}";
  // Split at the ampersands, this instance id has three fields instead of four. The EDID is then
  // left out too, since an empty one gives the same id.
  EXPECT_EQ(id_of(counting_bytes(128), u"DISPLAY\\ABC1234\\5&1a2b3c&UID256"), by_path);
  EXPECT_EQ(id_of({}, u"DISPLAY\\ABC1234\\5&1a2b3c&0&UID256"), by_path);
  EXPECT_EQ(id_of(counting_bytes(128), std::nullopt), by_path);
}

TEST(SunshineId, NameBytesDropTheThirdFieldAndItsSeparator) {
  const std::vector<std::uint8_t> edid = {0xEE};
  // The EDID byte comes first, then each UTF-16 unit with its low byte first and no terminator.
  const std::vector<std::uint8_t> expected = {0xEE, 'A', 0, '&', 0, 'B', 0, '&', 0, 'D', 0};
  EXPECT_EQ(sunshine_name_bytes(edid, u"A&B&C&D", u"path"), expected);
}

TEST(SunshineId, NoNameBytesMeansNoId) {
  EXPECT_EQ(sunshine_name_bytes({}, std::nullopt, u""), std::vector<std::uint8_t>{});
  EXPECT_EQ(sunshine_id({}), std::nullopt);
}

}  // namespace
}  // namespace vorn::display
