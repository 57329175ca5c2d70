/*
 * Reads a mapping plan from JSON text into the plan types. parse_mapping_plan starts at the
 * document, and the read_value overloads carry the reading down from the plan to its groups, their
 * modes and their routes. Plain structs are described by constant records that pair keys with
 * members, while a route is a tagged variant and picks its shape by "kind". Values are not checked
 * for sense here.
 */
#include "config/mapping_plan_json.h"

#include <array>
#include <string_view>

#include "config/geometry_json.h"
#include "config/group_json.h"

namespace vorn::config {
namespace {

using json::Presence;

// No member is marked Defaulted, unlike the rendering and rotation of a group, so a mode has to
// state its size and both parts of its refresh rate.
constexpr auto kVirtualMode =
    json::Record{"struct VirtualMode", json::field<&VirtualMode::width>("width"),
                 json::field<&VirtualMode::height>("height"),
                 json::field<&VirtualMode::refresh_numerator>("refresh_numerator"),
                 json::field<&VirtualMode::refresh_denominator>("refresh_denominator")}
        .skip_unknown_keys();

// The position in this list is the index that the route reader receives. It takes 1 as stream-only
// and anything else as mirror, so a reordered or added kind needs a change there too.
constexpr std::array<std::string_view, 2> kRouteKinds{"mirror", "stream_only"};

constexpr auto kMirror = json::Record{"struct variant MappingRoute::Mirror",
                                      json::field<&MappingRoute::Mirror::target>("target")}
                             .skip_unknown_keys();

// No fields: every key of a stream-only route besides "kind" is skipped.
constexpr json::StructShape kStreamOnly{
    "struct variant MappingRoute::StreamOnly", {}, {}, json::UnknownKeys::Skip};

// Rendering and rotation take their defaults when left out; in the array form that is possible
// only at the end, so a lone id reports the missing mode at position 2.
constexpr auto kGroupRequest =
    json::Record{"struct MappingGroupRequest",
                 json::field<&MappingGroupRequest::id>("id"),
                 json::field<&MappingGroupRequest::rendering>("rendering", Presence::Defaulted),
                 json::field<&MappingGroupRequest::mode>("mode"),
                 json::field<&MappingGroupRequest::rotation>("rotation", Presence::Defaulted),
                 json::field<&MappingGroupRequest::route>("route")}
        .skip_unknown_keys();

constexpr auto kPlan =
    json::Record{"struct MappingPlan", json::field<&MappingPlan::groups>("groups")}
        .skip_unknown_keys();

}  // namespace

json::Status read_value(json::Reader& in, VirtualMode& out) { return kVirtualMode.read(in, out); }

// Both branches read first and assign out.value after success, so a failed read leaves the route
// as it was.
json::Status read_value(json::Reader& in, MappingRoute& out) {
  return in.read_tagged("internally tagged enum MappingRoute", "kind", kRouteKinds,
                        [&](std::size_t index, json::Reader& data) -> json::Status {
                          if (index == 1) {
                            // The shape has no fields, so the callback has nothing to store; the
                            // call still reads through the object and reports malformed input.
                            auto status = data.read_struct(
                                kStreamOnly,
                                [](std::size_t, json::Reader&) { return json::Status{}; });
                            if (status) out.value = MappingRoute::StreamOnly{};
                            return status;
                          }
                          MappingRoute::Mirror mirror;
                          auto status = kMirror.read(data, mirror);
                          if (status) out.value = std::move(mirror);
                          return status;
                        });
}

json::Status read_value(json::Reader& in, MappingGroupRequest& out) {
  return kGroupRequest.read(in, out);
}

json::Status read_value(json::Reader& in, MappingPlan& out) { return kPlan.read(in, out); }

std::expected<MappingPlan, json::Error> parse_mapping_plan(std::string_view text) {
  return json::read_document<MappingPlan>(text);
}

}  // namespace vorn::config
