/*
 * Converts the geometry and sizing records to and from JSON. Most readers hand their work to a
 * constant field table, while the writers spell the same keys by hand in the same order, so a
 * renamed or added key has to change in both places. Measurements, strategies and rotations have
 * readers of their own, because their JSON picks an alternative or an id instead of listing
 * fields. Apart from the range of a legacy max_scale, values are not judged here: a zero width is
 * no error to this code.
 */
#include "config/geometry_json.h"

#include <array>
#include <string_view>

namespace vorn::config {
namespace {

using json::Presence;

// Neither key is marked Defaulted, unlike the optional keys of the larger records below.
constexpr json::Record kPixelSize{"struct PixelSize", json::field<&PixelSize::width>("width"),
                                  json::field<&PixelSize::height>("height")};

constexpr json::Record kAspectRatio{"struct AspectRatio", json::field<&AspectRatio::width>("width"),
                                    json::field<&AspectRatio::height>("height")};

// Keys beside "width" and "height" are skipped, not refused.
constexpr auto kDimensionsMm =
    json::Record{"struct variant PhysicalMeasurement::DimensionsMm",
                 json::field<&PhysicalMeasurement::DimensionsMm::width>("width"),
                 json::field<&PhysicalMeasurement::DimensionsMm::height>("height")}
        .skip_unknown_keys();

// The order is fixed by the PhysicalMeasurement reader, which takes index 0 as DimensionsMm and
// the other as DiagonalMm. The writer spells the same two names itself.
constexpr std::array<std::string_view, 2> kMeasurementNames{"dimensions_mm", "diagonal_mm"};

// The writer leaves out an unset aspect_ratio, so the reader has to accept its absence. Rotation
// is always written, yet may be missing from a file.
constexpr json::Record kDisplayGeometry{
    "struct DisplayGeometry", json::field<&DisplayGeometry::native_pixels>("native_pixels"),
    json::field<&DisplayGeometry::physical>("physical"),
    json::field<&DisplayGeometry::aspect_ratio>("aspect_ratio", Presence::Defaulted),
    json::field<&DisplayGeometry::rotation>("rotation", Presence::Defaulted)};

constexpr json::Record kManualReference{
    "struct ManualReference",
    json::field<&ManualReference::width>("width"),
    json::field<&ManualReference::height>("height"),
    json::field<&ManualReference::diagonal_inches>("diagonal_inches"),
    json::field<&ManualReference::aspect_ratio>("aspect_ratio", Presence::Defaulted),
    json::field<&ManualReference::rotation>("rotation", Presence::Defaulted)};

// Only reference and target have to be present. An unset preferred refresh is written as null, so
// that key is met both as null and missing.
constexpr json::Record kSizingRequest{
    "struct SizingRequest",
    json::field<&SizingRequest::reference>("reference"),
    json::field<&SizingRequest::target>("target"),
    json::field<&SizingRequest::strategy>("strategy", Presence::Defaulted),
    json::field<&SizingRequest::alignment>("alignment", Presence::Defaulted),
    json::field<&SizingRequest::preferred_refresh_millihz>("preferred_refresh_millihz",
                                                           Presence::Defaulted)};

// PixelSize, AspectRatio and DimensionsMm share their form: "width", then "height".
template <class Size>
void write_width_height(json::Writer& out, const Size& size) {
  // Works for whole pixels and for millimetres in double alike, since the member's own type
  // selects how the number is written.
  out.begin_object();
  out.field("width", size.width);
  out.field("height", size.height);
  out.end_object();
}

// The current form: a strategy id, or a one-key object naming it with null.
std::optional<SizingStrategy> current_strategy(const json::Value& held) {
  // An unknown id gives nothing here and, being no object, nothing from legacy_max_scale either,
  // so the caller refuses it.
  if (held.kind() == json::Value::Kind::String) return sizing_strategy_from_id(held.as_string());
  // The size test also protects front(), which must not be called on an empty object.
  if (held.kind() != json::Value::Kind::Object || held.as_object().size() != 1) return std::nullopt;
  const json::Member& only = held.as_object().front();
  // {"rounded_scale": null} passes and reads as RoundedScale. Any other value under the key is
  // left for legacy_max_scale to examine.
  if (!only.value.is_null()) return std::nullopt;
  return sizing_strategy_from_id(only.key);
}

// The legacy form {"integer_scale": {"max_scale": n}} or {"integer_scale": [n]}: its max_scale
// when the shape fits (an integer literal from 0 to 255), else nothing.
std::optional<std::uint64_t> legacy_max_scale(const json::Value& held) {
  if (held.kind() != json::Value::Kind::Object || held.as_object().size() != 1) return std::nullopt;
  const json::Member& only = held.as_object().front();
  if (only.key != "integer_scale") return std::nullopt;
  const json::Value* max_scale = nullptr;
  if (only.value.kind() == json::Value::Kind::Object) {
    // Other keys inside the object are skipped. A second max_scale gives up even when both numbers
    // agree, so the whole value is refused.
    for (const json::Member& member : only.value.as_object()) {
      if (member.key != "max_scale") continue;
      if (max_scale != nullptr) return std::nullopt;  // repeated
      max_scale = &member.value;
    }
  } else if (only.value.kind() == json::Value::Kind::Array && only.value.as_array().size() == 1) {
    // [4] points at the 4; [] and [4, 5] leave the pointer null and are turned down below.
    max_scale = &only.value.as_array().front();
  }
  // The tests run left to right: the pointer is checked before its kind, and the kind before
  // as_unsigned().
  if (max_scale == nullptr || max_scale->kind() != json::Value::Kind::Unsigned ||
      max_scale->as_unsigned() > 255)
    return std::nullopt;
  return max_scale->as_unsigned();
}

}  // namespace

void write_value(json::Writer& out, const PixelSize& size) { write_width_height(out, size); }

void write_value(json::Writer& out, const AspectRatio& ratio) { write_width_height(out, ratio); }

void write_value(json::Writer& out, const PhysicalMeasurement& physical) {
  out.begin_object();
  // The key tells the alternatives apart: a width and height become a nested object, a diagonal a
  // bare number, as in {"diagonal_mm": 600}.
  if (const auto* dimensions = std::get_if<PhysicalMeasurement::DimensionsMm>(&physical.value)) {
    out.key("dimensions_mm");
    write_width_height(out, *dimensions);
  } else {
    out.field("diagonal_mm", std::get<PhysicalMeasurement::DiagonalMm>(physical.value).diagonal);
  }
  out.end_object();
}

void write_value(json::Writer& out, const DisplayGeometry& geometry) {
  out.begin_object();
  out.field("native_pixels", geometry.native_pixels);
  out.field("physical", geometry.physical);
  // Left out when unset instead of being filled in from native_pixels, so that reading the text
  // back gives an unset ratio again.
  out.optional_field("aspect_ratio", geometry.aspect_ratio);
  out.field("rotation", geometry.rotation);
  out.end_object();
}

void write_value(json::Writer& out, const ManualReference& manual) {
  out.begin_object();
  out.field("width", manual.width);
  out.field("height", manual.height);
  out.field("diagonal_inches", manual.diagonal_inches);
  out.optional_field("aspect_ratio", manual.aspect_ratio);
  out.field("rotation", manual.rotation);
  out.end_object();
}

void write_value(json::Writer& out, SizingStrategy strategy) {
  // Always the plain id. A strategy read from the legacy form is therefore written back as
  // "integer_scale", without its max_scale.
  out.string(sizing_strategy_id(strategy));
}

void write_value(json::Writer& out, const SizingRequest& request) {
  out.begin_object();
  out.field("reference", request.reference);
  out.field("target", request.target);
  out.field("strategy", request.strategy);
  out.field("alignment", request.alignment);
  out.field("preferred_refresh_millihz", request.preferred_refresh_millihz);
  out.end_object();
}

json::Status read_value(json::Reader& in, PixelSize& out) { return kPixelSize.read(in, out); }

json::Status read_value(json::Reader& in, AspectRatio& out) { return kAspectRatio.read(in, out); }

json::Status read_value(json::Reader& in, PhysicalMeasurement& out) {
  // The key found in the JSON is turned into its index in kMeasurementNames. Each branch fills a
  // local and assigns it only on success, so a failed read leaves the measurement in `out` as it
  // was.
  return in.read_enum(kMeasurementNames, [&](std::size_t index, json::Variant& data) {
    if (index == 0) {
      // The braces matter: DimensionsMm has no member initialisers, and without them both doubles
      // would start indeterminate.
      PhysicalMeasurement::DimensionsMm dimensions{};
      auto status = data.fields(kDimensionsMm, dimensions);
      if (status) out.value = dimensions;
      return status;
    }
    PhysicalMeasurement::DiagonalMm diagonal{};
    auto status = data.value(diagonal.diagonal);
    if (status) out.value = diagonal;
    return status;
  });
}

json::Status read_value(json::Reader& in, DisplayGeometry& out) {
  return kDisplayGeometry.read(in, out);
}

json::Status read_value(json::Reader& in, ManualReference& out) {
  return kManualReference.read(in, out);
}

json::Status read_value(json::Reader& in, SizingStrategy& out) {
  // Which shape the value has is only known once the whole value is held.
  json::Value held;
  if (auto status = in.read(held); !status) return status;
  // The two forms cannot overlap: under a one-key object the current one needs null, the legacy
  // one an object or array.
  if (auto current = current_strategy(held)) {
    out = *current;
    return {};
  }
  if (auto max_scale = legacy_max_scale(held)) {
    // A max_scale of 4 gives IntegerScale and the 4 is dropped. 0 or 9 gets the range message,
    // while 256 never reaches this test, because legacy_max_scale returns nothing for it, and ends
    // in the general message below.
    if (*max_scale < 1 || *max_scale > 8)
      return std::unexpected(json::Reader::fail("legacy max_scale must be between 1 and 8"));
    out = SizingStrategy::IntegerScale;
    return {};
  }
  return std::unexpected(
      json::Reader::fail("data did not match any variant of untagged enum Compatible"));
}

json::Status read_value(json::Reader& in, SizingRequest& out) {
  return kSizingRequest.read(in, out);
}

}  // namespace vorn::config

namespace vorn::core {

void write_value(json::Writer& out, Rotation rotation) {
  out.string(config::rotation_id(rotation));
}

json::Status read_value(json::Reader& in, Rotation& out) {
  auto index = in.read_unit_variant(config::kRotationIds);
  if (!index) return std::unexpected(index.error());
  // "deg180" is found at index 2 and becomes the rotation with value 2. rotation_id() indexes the
  // same table the other way, so its order must follow the enum.
  out = static_cast<Rotation>(*index);
  return {};
}

}  // namespace vorn::core
