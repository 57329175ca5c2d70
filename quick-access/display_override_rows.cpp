#include "quick-access/display_override_rows.h"

#include <algorithm>
#include <array>
#include <ranges>

namespace vorn::quick_access_qml {
namespace {

struct TextField {
  const char* name;
  std::string DisplayOverrideRowData::*member;
};

// In the record's order; the role of field i is Qt::UserRole + 1 + i, and `aspect_index`
// follows the texts.
constexpr std::array<TextField, 9> kTextFields{{
    {"detected_refresh_text", &DisplayOverrideRowData::detected_refresh_text},
    {"edid_diagonal_text", &DisplayOverrideRowData::edid_diagonal_text},
    {"display_id", &DisplayOverrideRowData::display_id},
    {"physical_size_text", &DisplayOverrideRowData::physical_size_text},
    {"problem_text", &DisplayOverrideRowData::problem_text},
    {"diagonal_text", &DisplayOverrideRowData::diagonal_text},
    {"refresh_text", &DisplayOverrideRowData::refresh_text},
    {"display_name", &DisplayOverrideRowData::display_name},
    {"native_resolution_text", &DisplayOverrideRowData::native_resolution_text},
}};
constexpr int kFirstRole = Qt::UserRole + 1;
constexpr int kAspectIndexRole = kFirstRole + static_cast<int>(kTextFields.size());

const TextField* text_field(int role) {
  const int i = role - kFirstRole;
  if (i < 0 || i >= static_cast<int>(kTextFields.size())) return nullptr;
  return &kTextFields[static_cast<std::size_t>(i)];
}

QList<int> changed_roles(const DisplayOverrideRowData& before,
                         const DisplayOverrideRowData& after) {
  QList<int> roles;
  for (std::size_t i = 0; i < kTextFields.size(); ++i) {
    if (before.*kTextFields[i].member != after.*kTextFields[i].member)
      roles.append(kFirstRole + static_cast<int>(i));
  }
  if (before.aspect_index != after.aspect_index) roles.append(kAspectIndexRole);
  return roles;
}

}  // namespace

void DisplayOverrideRowModel::replace_rows(std::vector<DisplayOverrideRowData> rows) {
  const bool same_displays = std::ranges::equal(
      rows_, rows, [](const auto& a, const auto& b) { return a.display_id == b.display_id; });
  if (!same_displays) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) update_in_place(i, rows[i]);
}

bool DisplayOverrideRowModel::write_row(std::size_t row, const DisplayOverrideRowData& data) {
  if (row >= rows_.size()) return false;
  update_in_place(row, data);
  return true;
}

void DisplayOverrideRowModel::update_in_place(std::size_t row, const DisplayOverrideRowData& data) {
  const QList<int> roles = changed_roles(rows_[row], data);
  if (roles.isEmpty()) return;
  rows_[row] = data;
  const QModelIndex at = index(static_cast<int>(row));
  emit dataChanged(at, at, roles);
}

int DisplayOverrideRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DisplayOverrideRowModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == kAspectIndexRole) return row.aspect_index;
  if (const TextField* field = text_field(role)) return QString::fromStdString(row.*field->member);
  return {};
}

bool DisplayOverrideRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return false;
  DisplayOverrideRowData changed = rows_[static_cast<std::size_t>(index.row())];
  if (role == kAspectIndexRole) {
    if (!value.canConvert<int>()) return false;
    changed.aspect_index = value.toInt();
  } else if (const TextField* field = text_field(role)) {
    changed.*field->member = value.toString().toStdString();
  } else {
    return false;
  }
  update_in_place(static_cast<std::size_t>(index.row()), changed);
  return true;
}

Qt::ItemFlags DisplayOverrideRowModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> DisplayOverrideRowModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (std::size_t i = 0; i < kTextFields.size(); ++i)
    names.insert(kFirstRole + static_cast<int>(i), kTextFields[i].name);
  names.insert(kAspectIndexRole, "aspect_index");
  return names;
}

}  // namespace vorn::quick_access_qml
