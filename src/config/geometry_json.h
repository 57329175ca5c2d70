#pragma once

#include "config/geometry.h"
#include "json/reader.h"
#include "json/writer.h"

// The JSON form of the geometry and sizing records, found by argument-dependent lookup from the
// records that contain them.
namespace vorn::config {

void write_value(json::Writer& out, const PixelSize& size);
void write_value(json::Writer& out, const AspectRatio& ratio);
void write_value(json::Writer& out, const PhysicalMeasurement& physical);
void write_value(json::Writer& out, const DisplayGeometry& geometry);
void write_value(json::Writer& out, const ManualReference& manual);
void write_value(json::Writer& out, SizingStrategy strategy);
// Writes an unset preferred refresh as null, the one unset value that is not left out.
void write_value(json::Writer& out, const SizingRequest& request);

json::Status read_value(json::Reader& in, PixelSize& out);
json::Status read_value(json::Reader& in, AspectRatio& out);
json::Status read_value(json::Reader& in, PhysicalMeasurement& out);
json::Status read_value(json::Reader& in, DisplayGeometry& out);
json::Status read_value(json::Reader& in, ManualReference& out);
// A sizing strategy in its current form or in the legacy {"integer_scale": {"max_scale": n}}
// form, which reads as IntegerScale when n is 1 to 8. Nothing else is accepted, null included.
json::Status read_value(json::Reader& in, SizingStrategy& out);
json::Status read_value(json::Reader& in, SizingRequest& out);

}  // namespace vorn::config

// A rotation is written as its id ("deg90"). These sit in the rotation's own namespace, where
// the record helpers look for them.
namespace vorn::core {

void write_value(json::Writer& out, Rotation rotation);
json::Status read_value(json::Reader& in, Rotation& out);

}  // namespace vorn::core
