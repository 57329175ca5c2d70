#pragma once

// Small displays and drafts for the tests of the UI layer's pure functions.

#include <optional>
#include <string>

#include "config/geometry.h"
#include "config/group_config.h"
#include "display/display.h"
#include "ui/ui_shared.h"

namespace vorn::ui::test {

// A display with a known size, as the UI layer keeps it once overrides are applied.
inline DisplayMetadata display(std::string id, std::uint32_t width = 2560,
                               std::uint32_t height = 1440, std::optional<double> width_mm = 597,
                               std::optional<double> height_mm = 336) {
  DisplayMetadata d;
  d.name = "Screen " + id;
  d.label = d.name + " \u00b7 " + std::to_string(width) + " \u00d7 " + std::to_string(height);
  d.id = std::move(id);
  d.native_width = width;
  d.native_height = height;
  d.edid_width_mm = width_mm;
  d.edid_height_mm = height_mm;
  d.width_mm = width_mm;
  d.height_mm = height_mm;
  d.current_refresh_millihz = 60000;
  return d;
}

// A physical display as the controller reads it: 2560 × 1440 on 597 × 336 mm at 60 Hz.
inline display::Display physical_display(std::string id, std::int32_t left = 0) {
  display::Display d;
  d.id = std::move(id);
  d.name = "Screen " + d.id;
  d.rect = {left, 0, left + 2560, 1440};
  d.native_width = 2560;
  d.native_height = 1440;
  d.physical_width_mm = 597;
  d.physical_height_mm = 336;
  d.refresh_numerator = 60;
  d.refresh_denominator = 1;
  return d;
}

inline config::ReferenceSource display_source(std::string id) {
  return {config::ReferenceSource::Display{std::move(id)}};
}
inline config::ReferenceSource manual_source() { return {config::ReferenceSource::Manual{}}; }

// A 27-inch 2560 x 1440 manual geometry.
inline config::DisplayGeometry manual_geometry(double diagonal_inches = 27) {
  config::DisplayGeometry geometry;
  geometry.native_pixels = {2560, 1440};
  geometry.physical.value = config::PhysicalMeasurement::DiagonalMm{diagonal_inches * 25.4};
  geometry.aspect_ratio = config::AspectRatio{16, 9};
  return geometry;
}

inline GroupDraft mirror_draft(std::uint32_t id, std::optional<std::string> target) {
  GroupDraft draft;
  draft.id = id;
  draft.saved_target_id = std::move(target);
  return draft;
}

inline GroupDraft stream_draft(std::uint32_t id, std::string diagonal = "27") {
  GroupDraft draft;
  draft.id = id;
  draft.stream_only = true;
  draft.stream_diagonal_text = std::move(diagonal);
  return draft;
}

}  // namespace vorn::ui::test
