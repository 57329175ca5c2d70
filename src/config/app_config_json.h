#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "json/error.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vorn::config {

// The one text of a configuration, at indentation level 0, without a final line feed. Every
// writer of an AppConfig (the profile store too, one level deeper) writes the same keys.
std::string serialize_app_config(const AppConfig& config);

// A whole document holding one configuration. Checks form only; validate_app_config checks the
// rest.
std::expected<AppConfig, json::Error> parse_app_config(std::string_view bytes);

void write_value(json::Writer& out, const AppConfig& config);
json::Status read_value(json::Reader& in, AppConfig& out);

}  // namespace vorn::config
