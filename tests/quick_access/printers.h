/*
 * Gives GoogleTest readable failure output for pages and rectangles.
 */
#pragma once

#include <ostream>

#include "quick_access/contract.h"

namespace vorn::quick_access {

inline void PrintTo(QuickAccessPage page, std::ostream* out) { *out << static_cast<int>(page); }

}  // namespace vorn::quick_access

#include <QRectF>

// Stays in the global namespace, where argument-dependent lookup for QRectF finds it.
inline void PrintTo(const QRectF& rect, std::ostream* out) {
  *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height()
       << ")";
}
