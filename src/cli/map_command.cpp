/*
 * Turns the arguments and the active profile into one mapping request and runs it as a session.
 * The target comes from the arguments or else from the first saved group; a saved group with that
 * target then supplies the id, rendering and sizing, and the default mode stands in where there is
 * no sizing. A failure on the way carries a stage name, which ends up both in the log record and
 * in the returned error. The session starts only once the request has passed validation.
 */
#include "cli/map_command.h"

#include <optional>

#include "cli/hold_option.h"
#include "cli/mapping_run.h"
#include "config/config_paths.h"
#include "config/profile_operations.h"
#include "config/sizing.h"
#include "core/ascii.h"
#include "core/debug_text.h"
#include "diagnostics/logger.h"
#include "display/display.h"
#include "mapping/plan_validation.h"

namespace vorn::cli {
namespace {

using Args = std::span<const std::string>;

// Without a saved group that says otherwise: 3840 x 2160 at 240 Hz.
constexpr config::VirtualMode kDefaultMode{3840, 2160, 240, 1};

}  // namespace

std::expected<MapArguments, CommandError> parse_map_arguments(Args rest) {
  MapArguments arguments;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    // Testing that the option is still unset sends a repeated one to the usage error in the last
    // branch.
    if (word == "--target" && !arguments.target) {
      if (i + 1 >= rest.size()) {
        return std::unexpected(CommandError::plain("--target requires a display id"));
      }
      // The next word is taken as it stands, even if it looks like an option: "--target --hold-ms"
      // makes "--hold-ms" the target.
      arguments.target = rest[++i];
    } else if (word == "--hold-ms" && !arguments.hold_ms) {
      auto value = read_hold_ms(rest, i);
      if (!value) return std::unexpected(value.error());
      arguments.hold_ms = *value;
    } else {
      return usage_error();
    }
  }
  return arguments;
}

namespace {

using Preflight = std::expected<config::MappingGroupRequest, MapPreflightError>;

std::unexpected<MapPreflightError> preflight_error(std::string_view stage, std::string message) {
  return std::unexpected(MapPreflightError{stage, std::move(message)});
}

// Only the first group is considered: if it is not a mirror, or has no target, the command fails
// rather than trying a later group.
std::expected<std::string, MapPreflightError> saved_target(const config::AppConfig& config) {
  if (config.groups.empty()) {
    return preflight_error("config", "Output 1 is not present in the saved configuration");
  }
  const auto* mirror = std::get_if<config::GroupRouteConfig::Mirror>(&config.groups[0].route.value);
  if (mirror == nullptr) {
    return preflight_error("config",
                           "Output 1 is stream-only; use `vorn plan run` or provide --target");
  }
  if (!mirror->target_id) return preflight_error("config", "Output 1 has no saved target display");
  return *mirror->target_id;
}

// Searches all groups, not just the first, so a target given on the command line still picks up
// its saved settings. The first match wins; null means that no group mirrors this target. The
// result points into `config`, which must outlive it.
const config::GroupConfig* settings_group(const config::AppConfig& config,
                                          std::string_view target) {
  for (const config::GroupConfig& group : config.groups) {
    const auto* mirror = std::get_if<config::GroupRouteConfig::Mirror>(&group.route.value);
    if (mirror && mirror->target_id && core::ascii_equal_ignoring_case(*mirror->target_id, target))
      return &group;
  }
  return nullptr;
}

// The target display's current refresh in millihertz, rounded down.
std::expected<std::uint32_t, MapPreflightError> target_refresh_millihz(std::string_view target) {
  auto displays = display::list_displays();
  if (!displays) return preflight_error("target", displays.error().to_display());
  auto resolved = display::resolve_physical_display(*displays, target);
  if (!resolved) return preflight_error("target", resolved.error());
  // Both parts are checked before the division below, which a zero denominator would break.
  if (resolved->refresh_numerator == 0 || resolved->refresh_denominator == 0) {
    return preflight_error("mode", "target display reported an invalid refresh rate");
  }
  // Multiplying in 64 bits before dividing keeps the fraction of a hertz: 60000/1001 gives 59940,
  // where dividing first would give 59000.
  const std::uint64_t millihz =
      std::uint64_t{resolved->refresh_numerator} * 1000 / resolved->refresh_denominator;
  // Zero is possible here although the numerator is not: a rate below 0.001 Hz rounds down to it.
  // The upper bound keeps the cast below from cutting off bits.
  if (millihz == 0 || millihz > 0xFFFFFFFFu) {
    return preflight_error("mode", "target refresh rate is outside the supported range");
  }
  return static_cast<std::uint32_t>(millihz);
}

// Works in a fixed order: profile, target, saved settings, mode, validation. The first step that
// fails decides the stage reported.
Preflight build_request(const MapArguments& arguments) {
  auto paths = config::store_paths();
  if (!paths) return preflight_error("config", paths.error().message);
  auto profile = config::load_active_profile(*paths);
  if (!profile) return preflight_error("config", profile.error().message);
  const config::AppConfig& saved = profile->config;

  std::string target;
  if (arguments.target) {
    target = *arguments.target;
  } else {
    auto found = saved_target(saved);
    if (!found) return std::unexpected(std::move(found.error()));
    target = std::move(*found);
  }

  // Without a matching group, the id, rendering and rotation keep the values a new request starts
  // with.
  config::MappingGroupRequest request;
  request.route.value = config::MappingRoute::Mirror{target};
  request.mode = kDefaultMode;
  const config::GroupConfig* settings = settings_group(saved, target);
  if (settings) {
    request.id = settings->id;
    request.rendering = settings->rendering;
  }
  if (settings && settings->sizing) {
    auto size = config::compute_virtual_mode(*settings->sizing);
    if (!size) return preflight_error("geometry", size.error().message);
    std::uint32_t millihz = 0;
    // The display is asked for its refresh only when the sizing names none, so a preferred refresh
    // avoids that query and its "target" errors at this point.
    if (size->preferred_refresh_millihz) {
      millihz = *size->preferred_refresh_millihz;
    } else {
      auto current = target_refresh_millihz(target);
      if (!current) return std::unexpected(std::move(current.error()));
      millihz = *current;
    }
    auto mode = config::virtual_mode_from_millihz(size->width, size->height, millihz);
    if (!mode) return preflight_error("mode", mode.error());
    request.mode = *mode;
    request.rotation = settings->sizing->target.rotation;
  }

  // One request goes in and the validated one is taken from the front of the result, so what runs
  // is the validator's output and not the request built above.
  auto valid = mapping::validate_group_requests({request});
  if (!valid)
    return preflight_error(mapping::stage_name(valid.error().stage), valid.error().message);
  return std::move(valid->front());
}

}  // namespace

std::string MapPreflightError::to_display() const { return std::string(stage) + ": " + message; }

std::string MapPreflightError::to_debug() const {
  return core::DebugRecord("MapPreflightError")
      .field("stage", core::debug_quote(stage))
      .field("message", core::debug_quote(message))
      .finish();
}

CommandResult run_map_command(Args rest) {
  auto arguments = parse_map_arguments(rest);
  if (!arguments) return std::unexpected(arguments.error());
  // The id is made after parsing, so a command with bad arguments leaves no mapping records; from
  // here on every record of the run shares it.
  const auto id = diagnostics::MappingSessionId::new_id();
  diagnostics::log_event(diagnostics::Level::Info, "mapping", "start", id, "starting mapping");
  auto request = build_request(*arguments);
  if (!request) {
    diagnostics::log_event(diagnostics::Level::Error, "mapping", request.error().stage, id,
                           request.error().to_display());
    // Marked because the record was written just above; without the mark the error would look
    // unlogged to whoever receives it.
    return std::unexpected(CommandError::from(request.error()).mark_logged());
  }
  return run_mapping_session({std::move(*request)}, EventPrinterForm::Map, id, arguments->hold_ms);
}

}  // namespace vorn::cli
