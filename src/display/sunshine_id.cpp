/*
 * Builds a monitor's name bytes and turns them into a UUID string. sunshine_name_bytes picks the
 * input, and sunshine_id hashes it behind a 16-byte namespace. The same bytes give the same id, so
 * a change in their order or encoding changes the ids.
 */
#include "display/sunshine_id.h"

#include <algorithm>
#include <cstdio>

#include "display/sha1.h"

namespace vorn::display {
namespace {

void append_utf16le(std::vector<std::uint8_t>& out, std::u16string_view text) {
  for (char16_t unit : text) {
    // Low byte first, whatever the host's byte order.
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

// The instance id with its third "&"-separated field and the "&" in front of it removed, or
// nothing when the id has fewer than three "&".
std::optional<std::u16string> without_third_field(std::u16string_view id) {
  std::size_t second = std::u16string_view::npos;
  std::size_t third = std::u16string_view::npos;
  int seen = 0;
  for (std::size_t i = 0; i < id.size() && seen < 3; ++i) {
    if (id[i] != u'&') continue;
    ++seen;
    if (seen == 2) second = i;
    if (seen == 3) third = i;
  }
  if (seen < 3) return std::nullopt;
  // For "5&1a2b&0&UID256" this keeps "5&1a2b", and the next line adds "&UID256" with its leading
  // "&".
  std::u16string out(id.substr(0, second));
  out += id.substr(third);
  return out;
}

}  // namespace

std::vector<std::uint8_t> sunshine_name_bytes(std::span<const std::uint8_t> edid,
                                              const std::optional<std::u16string>& instance_id,
                                              std::u16string_view monitor_device_path) {
  std::vector<std::uint8_t> out;
  if (!edid.empty() && instance_id) {
    if (auto trimmed = without_third_field(*instance_id)) {
      out.assign(edid.begin(), edid.end());
      append_utf16le(out, *trimmed);
      return out;
    }
  }
  // Also reached when the instance id has too few "&"; the EDID is then left out altogether.
  append_utf16le(out, monitor_device_path);
  return out;
}

std::optional<std::string> sunshine_id(std::span<const std::uint8_t> name_bytes) {
  if (name_bytes.empty()) return std::nullopt;
  std::vector<std::uint8_t> input(16, 0);  // the all-zero namespace
  input.insert(input.end(), name_bytes.begin(), name_bytes.end());
  const std::optional<Sha1Digest> digest = sha1(input);
  if (!digest) return std::nullopt;
  std::array<std::uint8_t, 16> uuid;
  // SHA-1 gives 20 bytes; the UUID takes the first 16.
  std::copy_n(digest->begin(), uuid.size(), uuid.begin());
  // Sets the version nibble to 5 and the top two bits of byte 8 to binary 10: 0xC7 becomes 0x57
  // here, and 0xFF becomes 0xBF below.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  std::string text = "{";
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", uuid[i]);
    text += hex;
  }
  text += '}';
  return text;
}

}  // namespace vorn::display
