/*
 * Builds the default configuration; the selected id must equal the group's id, or
 * validate_app_config refuses it.
 */
#include "config/app_config.h"

namespace vorn::config {

AppConfig default_app_config() {
  GroupConfig group;
  group.id = 0;
  group.route.value = GroupRouteConfig::Mirror{};
  AppConfig config;
  config.version = 2;
  config.groups.push_back(group);
  config.selected_group_id = 0;
  return config;
}

}  // namespace vorn::config
