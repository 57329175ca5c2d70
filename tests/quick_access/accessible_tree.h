#pragma once

#include <QAccessible>
#include <QString>
#include <ostream>
#include <vector>

namespace vorn::quick_access {

// An element as assistive technology sees it.
struct Exposed {
  QAccessible::Role role;
  QString name;
  bool operator==(const Exposed&) const = default;
};

inline void PrintTo(const Exposed& e, std::ostream* out) {
  *out << e.role << " \"" << e.name.toStdString() << "\"";
}

// Every element shown below `a11y`, in tree order.
inline std::vector<Exposed> exposed_below(QAccessibleInterface* a11y) {
  std::vector<Exposed> out;
  for (int i = 0; i < a11y->childCount(); ++i) {
    QAccessibleInterface* child = a11y->child(i);
    if (!child || child->state().invisible) continue;
    out.push_back({child->role(), child->text(QAccessible::Name)});
    for (auto& deeper : exposed_below(child)) out.push_back(std::move(deeper));
  }
  return out;
}

}  // namespace vorn::quick_access
