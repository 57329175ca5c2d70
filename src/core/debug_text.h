#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::core {

// Structured "debug" renderings of values, the form printed after "Error: " when a command fails.

// A text in double quotes; backslash, double quote, \n, \r and \t escaped, other control
// characters as \u{hex}.
std::string debug_quote(std::string_view text);

// "None", or "Some(<n>)".
std::string debug_optional(const std::optional<std::uint64_t>& value);

// "None", or "Some(<render(value)>)" for any optional whose value `render` turns into a debug
// value (debug_quote for texts, debug_float for floats, ...).
template <class T, class Render>
std::string debug_optional(const std::optional<T>& value, Render&& render);

// A 64-bit float with the shortest digits that read back to the same value: "60.0", "0.1",
// "-0.0", "1e16", "1.5e-5", "NaN", "inf". Plain decimals always carry a fraction; magnitudes
// from 1e-4 up to 1e16 print plainly, all others in exponent form.
std::string debug_float(double value);

// A desktop rectangle: RECT { left: 0, top: 0, right: 2560, bottom: 1440 }.
std::string debug_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom);

std::string_view debug_bool(bool value);

// Wrapper form: name(inner), where inner is already a debug value.
std::string debug_wrapper(std::string_view name, std::string_view inner);

// Record form: Name { a: 1, b: "x" }. Field values are debug values.
class DebugRecord {
 public:
  explicit DebugRecord(std::string_view type_name);
  DebugRecord& field(std::string_view name, std::string_view debug_value);
  std::string finish() const;

 private:
  std::string text_;
  bool first_ = true;
};

template <class T, class Render>
std::string debug_optional(const std::optional<T>& value, Render&& render) {
  if (!value) return "None";
  return debug_wrapper("Some", render(*value));
}

}  // namespace vorn::core
