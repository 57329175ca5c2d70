#pragma once

// The texts the geometry editors offer while the user types: preset suggestions, a dimension
// derived from the other one and the aspect ratio, the aspect label and refresh texts.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn::ui {

inline constexpr std::array<std::string_view, 9> kWidthPresets{
    "1280", "1920", "2560", "3440", "3840", "4096", "5120", "6016", "7680"};
inline constexpr std::array<std::string_view, 8> kHeightPresets{"720",  "1080", "1440", "1600",
                                                                "2160", "2880", "3384", "4320"};

struct Suggestion {
  std::string suggestion;  // the whole preset
  std::string completion;  // what the preset adds to the typed text
  bool operator==(const Suggestion&) const = default;
};

// The one preset that the typed digits begin and do not complete; none for other texts, or when
// no preset or several fit.
std::optional<Suggestion> preset_suggestion(std::string_view text,
                                            std::span<const std::string_view> presets);

// (a × v + b / 2) / b for the typed whole number v, when that lies within 1 to 16384.
std::optional<std::string> derive_dimension(std::string_view text, std::uint32_t a,
                                            std::uint32_t b);

// The reduced ratio of two whole numbers, "16:10" for 8:5.
std::optional<std::string> aspect_label(std::string_view width_text, std::string_view height_text);

// Hertz with up to three decimals: 59940 gives "59.94", 60000 "60".
std::string format_millihz(std::uint32_t millihz);

}  // namespace vorn::ui
