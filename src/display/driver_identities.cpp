#include "display/driver_identities.h"

namespace vorn::display {

// This build has no session section yet, and without a section nothing is published.
std::expected<std::vector<DriverIdentity>, std::string> read_driver_identities() { return {}; }

}  // namespace vorn::display
