#pragma once

#include <expected>

#include "config/app_config.h"
#include "config/errors.h"

namespace vorn::config {

// Everything the readers leave unchecked: version, group count and ids, routes, reference
// sources, sizing requests, manual references, unique ids and mirror targets, the selection.
// The first rule that fails ends it. Pure; logs nothing.
std::expected<void, ConfigError> validate_app_config(const AppConfig& config);

}  // namespace vorn::config
