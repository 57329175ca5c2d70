#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <vector>

#include "quick-access/display_override_row_data.h"

namespace vorn::quick_access_qml {

// The value of the root property `display_override_rows`: one role per field, named as the
// field. Rows are replaced as a whole or written back one at a time; either way a row whose
// display keeps its place only reports the fields that changed, so a text field bound to it
// keeps its focus and caret while the user types.
class DisplayOverrideRowModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  using QAbstractListModel::QAbstractListModel;

  const std::vector<DisplayOverrideRowData>& rows() const { return rows_; }

  // Rows that keep their display ids in the same order are updated in place; any other change
  // resets the model.
  void replace_rows(std::vector<DisplayOverrideRowData> rows);

  // False when `row` is out of range.
  bool write_row(std::size_t row, const DisplayOverrideRowData& data);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  void update_in_place(std::size_t row, const DisplayOverrideRowData& data);

  std::vector<DisplayOverrideRowData> rows_;
};

}  // namespace vorn::quick_access_qml
