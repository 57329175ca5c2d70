// The remove-group dialog through the real root and the facade: its layout and colours, what
// each click and key does, its link with `pending_remove_group`, the keyboard focus and what
// assistive technology sees.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QTest>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "quick-access/color_scheme.h"
#include "quick_access/printers.h"
#include "quick_access/accessible_tree.h"
#include "quick_access/window_fixture.h"

namespace vorn::quick_access {
namespace {

using Scheme = quick_access_qml::ColorScheme::Scheme;

// Records the keys that reach an item.
class KeySpy : public QObject {
 public:
  std::vector<int> keys;
  // Returning false lets the event travel on, so the watched item still handles each key it
  // receives and the spy changes nothing.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
};

class RemoveGroupDialog : public ShownWindowFixture {
 protected:
  // A fatal assertion in the base SetUp only leaves that function, hence the explicit check before
  // the window is used. Recording starts before the dialog opens, so a callback fired by opening
  // it would show up in `callbacks_`. Each test then begins with index 2 pending and the dialog
  // settled.
  void SetUp() override {
    ShownWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    record_every_callback();
    window().set_pending_remove_group(2);
    ASSERT_NE(dialog(), nullptr);
    settle();
  }

  QQuickItem* dialog() { return find("RemoveGroupDialog"); }
  // Gives the item's place in scene coordinates, which are also what the mouse clicks use. A
  // missing item yields an empty rectangle, so a comparison with a real one fails instead of
  // dereferencing null.
  QRectF rect_in_window(const char* name) {
    QQuickItem* item = find(name);
    if (!item) return {};
    return {item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height())};
  }
  void click(QPoint point) { QTest::mouseClick(&window().window(), Qt::LeftButton, {}, point); }
  void click(const char* name) { click(rect_in_window(name).center().toPoint()); }
  void key(int key) { QTest::keyClick(&window().window(), static_cast<Qt::Key>(key)); }
  // The item must exist, since the result of `find` is used unchecked.
  QColor colour(const char* name, const char* property) {
    return find(name)->property(property).value<QColor>();
  }
};

// The card is centred: (384 - 320) / 2 = 32 and (544 - 184) / 2 = 180. Its content is inset by 20,
// giving x 52 and width 280. The button row fills that width with gaps of 8: 72 + 8 + 96 + 8 + 96
// = 280. A change to one width or gap therefore moves its neighbours too.
TEST_F(RemoveGroupDialog, EveryRectangleOfTheDialog) {
  const std::vector<std::tuple<const char*, QRectF>> rects{
      {"RemoveGroupDialog", {0, 0, 384, 544}}, {"scrim", {0, 0, 384, 544}},
      {"scrim_touch_area", {0, 0, 384, 544}},  {"card", {32, 180, 320, 184}},
      {"card_touch_area", {32, 180, 320, 184}}, {"title", {52, 200, 280, 28}},
      {"body", {52, 236, 280, 52}},            {"button_row", {52, 296, 280, 48}},
      {"spacer", {52, 296, 72, 48}},           {"cancel_button", {132, 296, 96, 48}},
      {"remove_button", {236, 296, 96, 48}},
  };
  for (const auto& [name, expected] : rects) EXPECT_EQ(rect_in_window(name), expected) << name;
  EXPECT_EQ(find("card")->property("radius").toDouble(), 28);
  // `border` is a grouped property, so it is read as an object first and its width from that.
  EXPECT_EQ(find("card")->property("border").value<QObject*>()->property("width").toDouble(), 1);
}

TEST_F(RemoveGroupDialog, TheTextsAndTheirFonts) {
  QQuickItem* title = find("title");
  EXPECT_EQ(title->property("text").toString(), QString("Remove mapping group?"));
  const QFont title_font = title->property("font").value<QFont>();
  EXPECT_EQ(title_font.pixelSize(), 22);
  EXPECT_EQ(title_font.weight(), QFont::Medium);
  EXPECT_EQ(title_font.family(), QString("Roboto"));
  EXPECT_EQ(title->property("verticalAlignment").toInt(), Qt::AlignVCenter);
  QQuickItem* body = find("body");
  EXPECT_EQ(body->property("text").toString(),
            QString("Its target, sizing and stream settings will be discarded."));
  EXPECT_EQ(body->property("font").value<QFont>().pixelSize(), 14);
  EXPECT_EQ(body->property("verticalAlignment").toInt(), Qt::AlignTop);
  EXPECT_EQ(find("cancel_button")->property("text").toString(), QString("Cancel"));
  EXPECT_EQ(find("remove_button")->property("text").toString(), QString("Remove"));
  EXPECT_FALSE(find("cancel_button")->property("destructive").toBool());
  EXPECT_TRUE(find("remove_button")->property("destructive").toBool());

  // A longer body wraps at word boundaries inside its box, which keeps its size.
  body->setProperty("text", QString("Its target, sizing and stream settings will be discarded, "
                                    "and so will every other setting of the group."));
  // At least three lines shows that the text wrapped, and the unchanged rectangle below shows that
  // the box did not grow with it.
  EXPECT_GE(body->property("lineCount").toInt(), 3);
  EXPECT_EQ(rect_in_window("body"), QRectF(52, 236, 280, 52));
}

TEST_F(RemoveGroupDialog, RemovePassesThePendingIndexToItsHandlerThenCloses) {
  std::vector<std::string> seen;
  // The handler reads the pending index while it runs, so "2 pending 2" holds only if the index is
  // reset after the call. A reset before it would give "2 pending -1".
  window().on_remove_group([&](int index) {
    seen.push_back(std::to_string(index) + " pending " +
                   std::to_string(window().get_pending_remove_group()));
  });
  click("remove_button");
  EXPECT_EQ(seen, std::vector<std::string>{"2 pending 2"});
  EXPECT_EQ(window().get_pending_remove_group(), -1);
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(RemoveGroupDialog, CancelAndTheScrimCloseWithoutACallback) {
  // The list is built once, while the dialog from SetUp is open, so the cancel button's centre
  // (180, 320) can be measured. The first pass changes the index from 2 to 1 in the open dialog;
  // the later passes open it again.
  for (const auto& [what, point] : std::vector<std::pair<const char*, QPoint>>{
           {"cancel", rect_in_window("cancel_button").center().toPoint()},
           {"scrim above the card", {192, 100}},
           {"scrim beside the card", {10, 272}}}) {
    window().set_pending_remove_group(1);
    ASSERT_NE(dialog(), nullptr) << what;
    click(point);
    EXPECT_EQ(window().get_pending_remove_group(), -1) << what;
    EXPECT_EQ(dialog(), nullptr) << what;
  }
  // Checked after all three passes, so it also shows that no click reached a recorded callback of
  // the page beneath.
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
}

TEST_F(RemoveGroupDialog, AClickOnTheCardOutsideItsButtonsDoesNothing) {
  for (const char* name : {"title", "body", "spacer"}) click(name);
  // The point is 8 and 10 pixels in from the corner at (32, 180). The rounding has radius 28
  // around (60, 208), and the point is about 26.9 from there, so just inside the curve.
  click(QPoint(40, 190));  // the card's corner inside its outline
  EXPECT_EQ(window().get_pending_remove_group(), 2);
  EXPECT_NE(dialog(), nullptr);
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
}

TEST_F(RemoveGroupDialog, EscapeRightAfterOpeningClosesItAndOtherKeysGoOnToThePage) {
  KeySpy page_keys;
  find("MappingPage")->installEventFilter(&page_keys);
  key(Qt::Key_A);
  EXPECT_EQ(page_keys.keys, std::vector<int>{Qt::Key_A});
  EXPECT_NE(dialog(), nullptr);
  key(Qt::Key_Escape);
  // The list still holds only the first key, which proves that the page's filter never saw Escape.
  EXPECT_EQ(page_keys.keys, std::vector<int>{Qt::Key_A}) << "Escape stays with the dialog";
  EXPECT_EQ(window().get_pending_remove_group(), -1);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(callbacks_, std::vector<std::string>{});

  // The page has the keys back: its Escape hides the window.
  QQuickItem* focused = window().window().activeFocusItem();
  QQuickItem* page = find("MappingPage");
  // The focus may return to the page itself or to an item inside it.
  EXPECT_TRUE(focused == page || page->isAncestorOf(focused));
  key(Qt::Key_Escape);
  EXPECT_EQ(callbacks_, std::vector<std::string>{"hide_window()"});
}

TEST_F(RemoveGroupDialog, MinusOneFromOutsideClosesItWithoutACallback) {
  window().set_pending_remove_group(-1);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
}

TEST_F(RemoveGroupDialog, ASecondIndexWhileOpenKeepsTheDialogAndIsTheOneRemoved) {
  // A QPointer turns null when its item is destroyed, so a dialog that was rebuilt for the new
  // index would fail the comparison below.
  QPointer<QQuickItem> first = dialog();
  window().set_pending_remove_group(0);
  EXPECT_EQ(dialog(), first.data());
  click("remove_button");
  EXPECT_EQ(callbacks_, std::vector<std::string>{"remove_group(0)"});
}

struct SchemeColours {
  Scheme scheme;
  QColor card, outline, text;
};

// Prints the scheme alone, which is enough to tell the parameters apart in a failure message.
void PrintTo(const SchemeColours& c, std::ostream* out) { *out << c.scheme; }

class DialogColours : public RemoveGroupDialog,
                      public testing::WithParamInterface<SchemeColours> {};

TEST_P(DialogColours, FollowTheScheme) {
  // The inherited SetUp has already opened the dialog, so the colours have to change while it is
  // showing.
  window().color_scheme().set_scheme(GetParam().scheme);
  EXPECT_EQ(colour("card", "color"), GetParam().card);
  EXPECT_EQ(find("card")->property("border").value<QObject*>()->property("color").value<QColor>(),
            GetParam().outline);
  EXPECT_EQ(colour("title", "color"), GetParam().text);
  EXPECT_EQ(colour("body", "color"), GetParam().text);
  // The scrim is fully transparent in both schemes; it catches clicks without tinting the page.
  EXPECT_EQ(colour("scrim", "color").alpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, DialogColours,
    testing::Values(SchemeColours{Scheme::Light, {248, 243, 249}, {121, 116, 126}, {28, 27, 31}},
                    SchemeColours{Scheme::Dark, {42, 40, 45}, {147, 143, 153}, {230, 225, 229}}),
    [](const auto& instance) {
      // The returned text becomes part of the test name, so it must be unique for each parameter.
      return instance.param.scheme == Scheme::Dark ? std::string("dark") : std::string("light");
    });

TEST_F(RemoveGroupDialog, ThePageAroundTheCardStaysUnshaded) {
  // The first image has to be taken before the dialog closes, and `settle` runs before the second
  // one so that it shows the page alone.
  const QImage with_dialog = window().window().grabWindow();
  window().set_pending_remove_group(-1);
  settle();
  const QImage without = window().window().grabWindow();
  // All four points lie outside the card, which spans x 32 to 352 and y 180 to 364: two above it,
  // one to its left and one below.
  for (const QPoint point : {QPoint(20, 60), QPoint(192, 120), QPoint(10, 272), QPoint(192, 500)})
    EXPECT_EQ(with_dialog.pixel(point), without.pixel(point)) << point.x() << ", " << point.y();
}

TEST_F(RemoveGroupDialog, AssistiveTechnologySeesTheTextsAndTheTwoButtons) {
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window().window());
  // Captured while the dialog is open; the same walk after closing gives the page's own elements
  // as the baseline.
  std::vector<Exposed> with_dialog = exposed_below(root);
  window().set_pending_remove_group(-1);
  std::vector<Exposed> expected = exposed_below(root);
  using R = QAccessible::Role;
  // What the dialog adds to the page's elements, and nothing more.
  expected.insert(expected.end(),
                  {{R::StaticText, "Remove mapping group?"},
                   {R::StaticText, "Its target, sizing and stream settings will be discarded."},
                   {R::Button, "Cancel removing mapping group"},
                   {R::Button, "Confirm removing mapping group"}});
  // Vector equality also compares order, so the dialog's elements must come after the page's,
  // texts before buttons. The buttons' accessible names are longer than their visible labels
  // "Cancel" and "Remove".
  EXPECT_EQ(with_dialog, expected);
}

}  // namespace
}  // namespace vorn::quick_access
