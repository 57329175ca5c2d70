/*
 * Turns the digits typed in a size field into the texts an editor can offer next, without touching
 * a window or keeping state. Text that does not parse, a zero or a result out of range gives none
 * rather than an error, since half-typed input is normal here.
 */
#include "ui/geometry_view/editor_helpers.h"

#include <algorithm>
#include <numeric>

#include "config/text_rules.h"
#include "ui/number_text.h"

namespace vorn::ui {
namespace {

constexpr std::uint64_t kMaxDimension = 16384;

}  // namespace

std::optional<Suggestion> preset_suggestion(std::string_view text,
                                            std::span<const std::string_view> presets) {
  const std::string_view typed = config::trim_white_space(text);
  if (typed.empty() || !std::ranges::all_of(typed, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::optional<Suggestion> found;
  for (std::string_view preset : presets) {
    if (preset.size() <= typed.size() || !preset.starts_with(typed)) continue;
    // With the width presets "1" begins 1280 and 1920 and gives none, while "12" gives 1280 with
    // the completion "80".
    if (found) return std::nullopt;
    found = Suggestion{std::string(preset), std::string(preset.substr(typed.size()))};
  }
  return found;
}

// Adding b / 2 before the division rounds to the nearest whole number: "1000" with 16 and 9 gives
// 16004 / 9 = 1778, where plain division gives 1777.
std::optional<std::string> derive_dimension(std::string_view text, std::uint32_t a,
                                            std::uint32_t b) {
  const auto v = parse_unsigned_decimal(text);
  if (!v || *v == 0 || b == 0) return std::nullopt;
  // Both factors fit in 32 bits, so the product and the added half fit in 64.
  const std::uint64_t result =
      (static_cast<std::uint64_t>(a) * *v + b / 2) / static_cast<std::uint64_t>(b);
  if (result < 1 || result > kMaxDimension) return std::nullopt;
  return std::to_string(result);
}

std::optional<std::string> aspect_label(std::string_view width_text, std::string_view height_text) {
  const auto width = parse_unsigned_decimal(width_text);
  const auto height = parse_unsigned_decimal(height_text);
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  const std::uint32_t g = std::gcd(*width, *height);
  const std::uint32_t w = *width / g;
  const std::uint32_t h = *height / g;
  // 1920 and 1200 divide by 240 to 8:5, which is shown as 16:10.
  if (w == 8 && h == 5) return "16:10";
  return std::to_string(w) + ":" + std::to_string(h);
}

std::string format_millihz(std::uint32_t millihz) {
  return trim_trailing_zeros(fixed_decimals(millihz / 1000.0, 3));
}

}  // namespace vorn::ui
