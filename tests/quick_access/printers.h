#pragma once

#include <ostream>

#include "quick_access/contract.h"

namespace vorn::quick_access {

inline void PrintTo(QuickAccessPage page, std::ostream* out) { *out << static_cast<int>(page); }

}  // namespace vorn::quick_access
