/*
 * Converts an AppConfig to JSON text and back; write_value and the kAppConfig record both spell
 * out the keys, so a new field belongs in both.
 */
#include "config/app_config_json.h"

#include "config/group_json.h"

namespace vorn::config {
namespace {

// A document without selected_group_id is accepted; one without version or groups is not.
constexpr json::Record kAppConfig{
    "struct AppConfig", json::field<&AppConfig::version>("version"),
    json::field<&AppConfig::groups>("groups"),
    json::field<&AppConfig::selected_group_id>("selected_group_id", json::Presence::Defaulted)};

}  // namespace

void write_value(json::Writer& out, const AppConfig& config) {
  out.begin_object();
  out.field("version", config.version);
  out.field("groups", config.groups);
  out.optional_field("selected_group_id", config.selected_group_id);
  out.end_object();
}

json::Status read_value(json::Reader& in, AppConfig& out) { return kAppConfig.read(in, out); }

std::string serialize_app_config(const AppConfig& config) { return json::to_text(config); }

// read_config_file validates the result before handing it on.
std::expected<AppConfig, json::Error> parse_app_config(std::string_view bytes) {
  return json::read_document<AppConfig>(bytes);
}

}  // namespace vorn::config
