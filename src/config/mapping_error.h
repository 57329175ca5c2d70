#pragma once

// Plan validation fails with the mapping machinery's own error.
#include "mapping/mapping_error.h"

namespace vorn::config {
using mapping::MappingError;
}  // namespace vorn::config
