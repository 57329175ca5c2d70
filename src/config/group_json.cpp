/*
 * Converts a mapping group and its parts to and from JSON. The group's field table leads to the
 * readers of its members, some here and some with the geometry records. A route is one flat object
 * whose "kind" selects the variant, a reference source is either a bare string or a one-key
 * object, and a screen is read through an intermediate struct so that a missing aspect ratio can
 * be filled in. Fields are not checked against each other, so a group that reads without error may
 * still be unusable.
 */
#include "config/group_json.h"

#include <array>
#include <string_view>

#include "config/geometry_json.h"

namespace vorn::config {
namespace {

using json::Presence;

constexpr json::Record kRenderingOptions{
    "struct RenderingOptions",
    json::field<&RenderingOptions::high_performance_sampling>("high_performance_sampling",
                                                              Presence::Defaulted),
    json::field<&RenderingOptions::full_frame_copy>("full_frame_copy", Presence::Defaulted),
    json::field<&RenderingOptions::static_refresh>("static_refresh", Presence::Defaulted)};

// Positions are used as numbers by the ReferenceSource reader: index 1 is Manual, the other
// Display.
constexpr std::array<std::string_view, 2> kReferenceSourceNames{"display", "manual"};
// The route reader takes index 0 as Mirror and the other as StreamOnly. The writer spells these
// strings itself, so both must change together.
constexpr std::array<std::string_view, 2> kRouteKinds{"mirror", "stream_only"};

// A screen as read, before a missing aspect ratio is filled in from its size.
struct ScreenFields {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> diagonal_inches;
  std::uint32_t refresh_millihz = 0;
  // Optional here but not in StoredStreamScreenConfig: this keeps a ratio that was left out
  // distinct from one given as 0:0.
  std::optional<AspectRatio> aspect_ratio;
  Rotation rotation = Rotation::Deg0;
};

// Built on ScreenFields, not on the final struct, so that aspect_ratio can be marked Defaulted and
// its absence noticed afterwards.
constexpr json::Record kScreen{
    "struct StoredStreamScreenConfig",
    json::field<&ScreenFields::width>("width"),
    json::field<&ScreenFields::height>("height"),
    json::field<&ScreenFields::diagonal_inches>("diagonal_inches", Presence::Defaulted),
    json::field<&ScreenFields::refresh_millihz>("refresh_millihz"),
    json::field<&ScreenFields::aspect_ratio>("aspect_ratio", Presence::Defaulted),
    json::field<&ScreenFields::rotation>("rotation", Presence::Defaulted)};

// An unset target is not written, so {"kind": "mirror"} has to read as a complete route.
constexpr json::Record kMirror{
    "struct variant GroupRouteConfig::Mirror",
    json::field<&GroupRouteConfig::Mirror::target_id>("target_id", Presence::Defaulted)};

constexpr json::Record kStreamOnly{"struct variant GroupRouteConfig::StreamOnly",
                                   json::field<&GroupRouteConfig::StreamOnly::screen>("screen")};

// Only id and route have to be present. The writer drops rendering options equal to the defaults,
// so changing a default in RenderingOptions also changes what files without that key mean.
constexpr json::Record kGroupConfig{
    "struct GroupConfig",
    json::field<&GroupConfig::id>("id"),
    json::field<&GroupConfig::route>("route"),
    json::field<&GroupConfig::rendering>("rendering", Presence::Defaulted),
    json::field<&GroupConfig::reference_source>("reference_source", Presence::Defaulted),
    json::field<&GroupConfig::sizing>("sizing", Presence::Defaulted),
    json::field<&GroupConfig::manual_reference>("manual_reference", Presence::Defaulted),
    json::field<&GroupConfig::sizing_strategy>("sizing_strategy", Presence::Defaulted)};

// The caller names Variant, and Record is deduced from the table. The result is moved into `out`
// only on success, so a failed read keeps the previous route.
template <class Variant, class Record>
json::Status read_variant(const Record& record, json::Reader& in, GroupRouteConfig& out) {
  Variant variant{};
  auto status = record.read(in, variant);
  if (status) out.value = std::move(variant);
  return status;
}

}  // namespace

void write_value(json::Writer& out, const RenderingOptions& rendering) {
  out.begin_object();
  out.optional_field("high_performance_sampling", rendering.high_performance_sampling);
  out.field("full_frame_copy", rendering.full_frame_copy);
  out.field("static_refresh", rendering.static_refresh);
  out.end_object();
}

void write_value(json::Writer& out, const ReferenceSource& source) {
  const auto* display = std::get_if<ReferenceSource::Display>(&source.value);
  // ReferenceSource has two alternatives, so a null pointer means Manual. It carries no data and
  // is written as a bare string; a display becomes an object such as {"display": "<id>"}.
  if (display == nullptr) {
    out.string("manual");
    return;
  }
  out.begin_object();
  out.field("display", display->id);
  out.end_object();
}

void write_value(json::Writer& out, const StoredStreamScreenConfig& screen) {
  out.begin_object();
  out.field("width", screen.width);
  out.field("height", screen.height);
  out.optional_field("diagonal_inches", screen.diagonal_inches);
  out.field("refresh_millihz", screen.refresh_millihz);
  // Always written. A ratio that was filled in while reading thus becomes explicit in the next
  // file: a 1920 by 1080 screen without one is saved with 1920 and 1080.
  out.field("aspect_ratio", screen.aspect_ratio);
  out.field("rotation", screen.rotation);
  out.end_object();
}

void write_value(json::Writer& out, const GroupRouteConfig& route) {
  out.begin_object();
  if (const auto* mirror = std::get_if<GroupRouteConfig::Mirror>(&route.value)) {
    // The kind shares one object with the variant's own keys; there is no nested object for the
    // variant.
    out.field("kind", "mirror");
    out.optional_field("target_id", mirror->target_id);
  } else {
    out.field("kind", "stream_only");
    out.field("screen", std::get<GroupRouteConfig::StreamOnly>(route.value).screen);
  }
  out.end_object();
}

void write_value(json::Writer& out, const GroupConfig& group) {
  out.begin_object();
  out.field("id", group.id);
  out.field("route", group.route);
  // The comparison covers all three switches. Sampling set to false differs from unset, so it is
  // enough to have the object written.
  if (group.rendering != RenderingOptions{}) out.field("rendering", group.rendering);
  out.optional_field("reference_source", group.reference_source);
  out.optional_field("sizing", group.sizing);
  out.optional_field("manual_reference", group.manual_reference);
  out.optional_field("sizing_strategy", group.sizing_strategy);
  out.end_object();
}

json::Status read_value(json::Reader& in, RenderingOptions& out) {
  return kRenderingOptions.read(in, out);
}

json::Status read_value(json::Reader& in, ReferenceSource& out) {
  return in.read_enum(kReferenceSourceNames, [&](std::size_t index, json::Variant& data) {
    if (index == 1) {
      auto status = data.unit();
      if (status) out.value = ReferenceSource::Manual{};
      return status;
    }
    // Read into a local first, so a bad id leaves the source in `out` untouched.
    ReferenceSource::Display display;
    auto status = data.value(display.id);
    if (status) out.value = std::move(display);
    return status;
  });
}

json::Status read_value(json::Reader& in, StoredStreamScreenConfig& out) {
  ScreenFields fields;
  if (auto status = kScreen.read(in, fields); !status) return status;
  // The values are matched by position and must follow the declaration order of
  // StoredStreamScreenConfig. Width and height have the same type, so swapping them would still
  // compile. A ratio given in the file is kept even when it disagrees with the pixel size.
  out = StoredStreamScreenConfig{
      fields.width,
      fields.height,
      fields.diagonal_inches,
      fields.refresh_millihz,
      fields.aspect_ratio.value_or(AspectRatio{fields.width, fields.height}),
      fields.rotation,
  };
  return {};
}

json::Status read_value(json::Reader& in, GroupRouteConfig& out) {
  // The callback must read from `data`, the reader it is handed for the route's keys, and not from
  // `in`.
  return in.read_tagged("internally tagged enum GroupRouteConfig", "kind", kRouteKinds,
                        [&](std::size_t index, json::Reader& data) {
                          if (index == 0)
                            return read_variant<GroupRouteConfig::Mirror>(kMirror, data, out);
                          return read_variant<GroupRouteConfig::StreamOnly>(kStreamOnly, data, out);
                        });
}

json::Status read_value(json::Reader& in, GroupConfig& out) { return kGroupConfig.read(in, out); }

}  // namespace vorn::config
