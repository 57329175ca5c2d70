#pragma once

#include <expected>
#include <string_view>

#include "config/mapping_plan.h"
#include "json/error.h"
#include "json/reader.h"

// Plans are read, never written. Unknown keys are skipped in every plan record except the
// rendering options, which read as in a stored group.
namespace vorn::config {

// A whole plan file. Checks form only; validate_mapping_plan checks the rest.
std::expected<MappingPlan, json::Error> parse_mapping_plan(std::string_view text);

json::Status read_value(json::Reader& in, VirtualMode& out);
// Tagged by "kind" anywhere among the keys; a stream-only route ignores every other key.
json::Status read_value(json::Reader& in, MappingRoute& out);
json::Status read_value(json::Reader& in, MappingGroupRequest& out);
json::Status read_value(json::Reader& in, MappingPlan& out);

}  // namespace vorn::config
