/*
 * Covers how the facade's row list reaches QML through a DisplayOverrideRowModel and how edits
 * come back. Rows set on the window must turn into the smallest model signal that describes the
 * change: dataChanged for single rows while the displays and their order stay the same, a reset
 * otherwise. The fixture spies on both signals after placing three rows, and a small QML page with
 * a Repeater shows that delegates survive such updates.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quick-access/display_override_rows.h"
#include "quick_access/quick_access_window.h"
#include "quick_access/window_fixture.h"

namespace vorn::quick_access {
namespace {

using quick_access_qml::DisplayOverrideRowModel;

// Only the id and the diagonal are set; the other fields keep their defaults, so two rows made
// from the same arguments compare equal.
DisplayOverrideRowData row(std::string id, std::string diagonal = "") {
  DisplayOverrideRowData data;
  data.display_id = std::move(id);
  data.diagonal_text = std::move(diagonal);
  return data;
}

// A stand-in for the displays page: one delegate per row, bound to the root's model, writing
// through `model.<field>` as a page's row does.
constexpr char kRowsPage[] = R"(
import QtQuick
Item {
    property alias repeater: repeater
    required property QtObject rows
    Repeater {
        id: repeater
        model: rows
        delegate: Item {
            function write_diagonal(text) { model.diagonal_text = text }
        }
    }
}
)";

class DisplayOverrideModel : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // A fatal assertion in the base only ends the base's SetUp. Without this check the code would
    // go on to use a window that may not exist.
    if (HasFatalFailure()) return;
    model_ = window().window().property("display_override_rows").value<DisplayOverrideRowModel*>();
    ASSERT_NE(model_, nullptr);
    window().set_display_override_rows({row("a", "27"), row("b"), row("c")});
    // The spies are created after the rows are set, so the signals of that first fill are not
    // counted.
    changed_ = std::make_unique<QSignalSpy>(model_, &QAbstractItemModel::dataChanged);
    reset_ = std::make_unique<QSignalSpy>(model_, &QAbstractItemModel::modelReset);
  }

  // Looks the number up by name, so the tests don't depend on the order of the roles. An unknown
  // name gives 0, the default of QHash::key.
  int role(const char* name) const { return model_->roleNames().key(name); }

  // (row, changed roles) of every data change since the last call.
  std::vector<std::pair<int, QList<int>>> changes() {
    std::vector<std::pair<int, QList<int>>> out;
    // The arguments of dataChanged are the first index, the last index and the changed roles.
    // Equal indexes mean that the signal covers a single row.
    for (const auto& signal : *changed_) {
      const auto first = signal[0].value<QModelIndex>();
      EXPECT_EQ(first, signal[1].value<QModelIndex>()) << "one signal spans several rows";
      out.emplace_back(first.row(), signal[2].value<QList<int>>());
    }
    // Empties the spy, so the next call reports only what happened after this one.
    changed_->clear();
    return out;
  }

  DisplayOverrideRowModel* model_ = nullptr;
  std::unique_ptr<QSignalSpy> changed_;
  std::unique_ptr<QSignalSpy> reset_;
};

TEST_F(DisplayOverrideModel, AWriteBackReportsOnlyThatRowsChangedFields) {
  ASSERT_TRUE(window().set_display_override_row(1, row("b", "24.5")));
  EXPECT_EQ(changes(), (std::vector<std::pair<int, QList<int>>>{{1, {role("diagonal_text")}}}));
  // Writing an equal row again must be silent.
  ASSERT_TRUE(window().set_display_override_row(1, row("b", "24.5")));
  EXPECT_TRUE(changes().empty());
  // With three rows the last index is 2, so 3 is refused and the list stays as it was.
  EXPECT_FALSE(window().set_display_override_row(3, row("d")));
  EXPECT_EQ(reset_->count(), 0);
  EXPECT_EQ(window().get_display_override_rows(),
            (DisplayOverrideRows{row("a", "27"), row("b", "24.5"), row("c")}));
}

TEST_F(DisplayOverrideModel, ARebuildKeepingTheDisplaysInOrderUpdatesRowsInPlace) {
  auto rebuilt = DisplayOverrideRows{row("a", "27"), row("b"), row("c")};
  rebuilt[2].problem_text = "Enter a valid diagonal in inches";
  rebuilt[2].aspect_index = 3;
  window().set_display_override_rows(rebuilt);
  // Two fields changed in one row arrive as one signal with both roles, compared in this order.
  // Rows "a" and "b" are equal to their old values and cause none.
  EXPECT_EQ(
      changes(),
      (std::vector<std::pair<int, QList<int>>>{{2, {role("problem_text"), role("aspect_index")}}}));
  EXPECT_EQ(reset_->count(), 0);
  EXPECT_EQ(window().get_display_override_rows(), rebuilt);
}

TEST_F(DisplayOverrideModel, AnyOtherRebuildResetsTheRows) {
  const std::vector<DisplayOverrideRows> rebuilds{
      {row("a", "27"), row("c"), row("b")},            // same displays, other order
      {row("a", "27"), row("c"), row("b"), row("d")},  // one more
      {row("a", "27"), row("B"), row("d")},            // another id in a place
      {},
  };
  // Each list replaces the one before it, not the rows of the fixture, so the comparison is
  // between neighbours in this table.
  for (const auto& rows : rebuilds) {
    reset_->clear();
    window().set_display_override_rows(rows);
    EXPECT_EQ(reset_->count(), 1) << rows.size() << " rows";
    EXPECT_EQ(window().get_display_override_rows(), rows);
  }
}

// Stays null if the repeater has no item at that index or the call fails.
QQuickItem* item_at(QObject* repeater, int index) {
  QQuickItem* item = nullptr;
  QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
  return item;
}

TEST_F(DisplayOverrideModel, APageWritesOneFieldOfOneRowAndKeepsItsDelegates) {
  QQmlComponent component(qmlEngine(&window().window()));
  component.setData(kRowsPage, QUrl());
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  // The page declares rows as a required property, so it has to be given at creation; assigning it
  // later would be too late.
  std::unique_ptr<QObject> page(component.createWithInitialProperties(
      {{"rows", QVariant::fromValue(static_cast<QObject*>(model_))}}));
  ASSERT_TRUE(page) << component.errorString().toStdString();
  auto* repeater = page->property("repeater").value<QObject*>();
  ASSERT_EQ(repeater->property("count").toInt(), 3);
  // Becomes null if the delegate is destroyed, so the last comparison can't pass with a replaced
  // one.
  QPointer<QQuickItem> delegate = item_at(repeater, 1);

  // A QML function with an untyped parameter is invoked with a QVariant; a plain string argument
  // would not match it.
  QMetaObject::invokeMethod(delegate, "write_diagonal", Q_ARG(QVariant, QVariant("24")));
  EXPECT_EQ(changes(), (std::vector<std::pair<int, QList<int>>>{{1, {role("diagonal_text")}}}));
  EXPECT_EQ(window().get_display_override_rows(),
            (DisplayOverrideRows{row("a", "27"), row("b", "24"), row("c")}));

  // The UI layer revalidates with the same displays: the delegate, and with it a text field's
  // focus and caret, stays.
  auto revalidated = window().get_display_override_rows();
  revalidated[1].problem_text = "Enter a valid diagonal in inches";
  window().set_display_override_rows(revalidated);
  EXPECT_EQ(item_at(repeater, 1), delegate.data());
}

}  // namespace
}  // namespace vorn::quick_access
