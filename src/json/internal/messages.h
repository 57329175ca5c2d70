#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"

// The reader's message forms and the descriptions of the value found.
namespace vorn::json::internal {

std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string invalid_type(std::string_view found, std::string_view expecting);
std::string invalid_value(std::string_view found, std::string_view expecting);
std::string invalid_length(std::size_t count, std::string_view expecting);

// "struct X with N elements" (or "1 element").
std::string with_elements(std::string_view expecting, std::size_t count);
// "N elements in sequence" (or "1 element in sequence").
std::string elements_in_sequence(std::size_t count);

std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);
std::string found_bool(bool value);
std::string found_string(std::string_view text);
std::string found(const Value& value);

inline constexpr std::string_view kFoundNull = "null";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";
inline constexpr std::string_view kFoundUnitVariant = "unit variant";

}  // namespace vorn::json::internal
