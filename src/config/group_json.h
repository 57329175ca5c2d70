#pragma once

#include "config/group_config.h"
#include "json/reader.h"
#include "json/writer.h"

// The JSON form of a mapping group and its parts. The writers leave out absent values and
// default rendering options; the readers check form only.
namespace vorn::config {

void write_value(json::Writer& out, const RenderingOptions& rendering);
void write_value(json::Writer& out, const ReferenceSource& source);
void write_value(json::Writer& out, const StoredStreamScreenConfig& screen);
void write_value(json::Writer& out, const GroupRouteConfig& route);
void write_value(json::Writer& out, const GroupConfig& group);

json::Status read_value(json::Reader& in, RenderingOptions& out);
json::Status read_value(json::Reader& in, ReferenceSource& out);
// A screen without an aspect ratio gets its own width:height, unreduced.
json::Status read_value(json::Reader& in, StoredStreamScreenConfig& out);
// Tagged by "kind" anywhere among the keys; the variant's keys are read once the whole route is
// held, so their errors point behind the route.
json::Status read_value(json::Reader& in, GroupRouteConfig& out);
json::Status read_value(json::Reader& in, GroupConfig& out);

}  // namespace vorn::config
