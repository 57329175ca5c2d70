// The diagnostics page and its last-error panel through the real root and the facade: the
// column in its four states, the read-only records with their menu and the cursor that stays in
// view, the log path, the keys, what assistive technology sees, and the panel's scrolling.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QTest>
#include <QWheelEvent>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "quick-access/color_scheme.h"
#include "quick_access/accessible_tree.h"
#include "quick_access/page_fixture.h"
#include "quick_access/printers.h"

namespace vorn::quick_access {
namespace {

using Scheme = quick_access_qml::ColorScheme::Scheme;

// `count` records of one line each: "line 0" … .
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  return text;
}

class DiagnosticsPageTest : public PageFixture {
 protected:
  void open() { open_page(QuickAccessPage::Diagnostics, "DiagnosticsPage"); }
  // Both scroll views contain an element named content_flickable, so each lookup is made inside
  // its own scroll view.
  QQuickItem* records_view() { return in("records_scroll_view", "content_flickable"); }
  QQuickItem* panel_view() { return in("last_error_scroll", "content_flickable"); }
  static double offset_of(QQuickItem* view) { return view->property("contentY").toDouble(); }
  // Sends one event per step straight to the window, handled before the next is sent. A delta of
  // 120 is one notch of a common wheel; negative values move the content towards its end.
  void wheel_at(QPoint at, int steps, int delta) {
    for (int i = 0; i < steps; ++i) {
      QWheelEvent wheel(at, at, QPoint(0, delta), QPoint(0, delta), Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&window().window(), &wheel);
    }
  }
};

// Expected positions in page coordinates. Cells are 8 apart and the button starts at 480, so the
// notice line ends at 472 and the records end 8 above its top.
struct ColumnCase {
  const char* name;
  bool last_error;
  bool notice;
  double activity_y, records_y, records_height, notice_y, notice_height;
};

// GoogleTest finds this by its name and prints the case's name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const ColumnCase& c, std::ostream* out) { *out << c.name; }

class Column : public DiagnosticsPageTest, public testing::WithParamInterface<ColumnCase> {};

// Both optional texts are set before the page opens, so the first layout already has its final
// cells. The header and the button have fixed rectangles in all four cases; only the cells between
// them move.
TEST_P(Column, TheRecordsTakeWhatTheOtherCellsLeaveAndTheButtonStaysAt480) {
  const ColumnCase& c = GetParam();
  window().set_last_error_text(c.last_error ? "ui / start: the virtual display did not appear"
                                            : "");
  window().set_diagnostics_notice(c.notice ? "Couldn’t open the log folder: denied" : "");
  open();
  EXPECT_EQ(rect_in_page("header_row"), QRectF(16, 16, 352, 48));
  EXPECT_EQ(rect_in_page("back_button"), QRectF(16, 16, 80, 48));
  EXPECT_EQ(rect_in_page("title_text"), QRectF(104, 16, 264, 48));
  EXPECT_EQ(find("LastErrorPanel") != nullptr, c.last_error);
  if (c.last_error) {
    // The panel takes 88 from y 72 to 160, and with the gap of 8 the activity header moves from 72
    // to 168.
    EXPECT_EQ(rect_in_page("LastErrorPanel"), QRectF(16, 72, 352, 88));
  }
  EXPECT_EQ(rect_in_page("activity_header"), QRectF(16, c.activity_y, 352, 24));
  EXPECT_EQ(rect_in_page("activity_title"), QRectF(16, c.activity_y, 168, 24));
  EXPECT_EQ(rect_in_page("log_path_label"), QRectF(192, c.activity_y, 176, 24));
  EXPECT_EQ(rect_in_page("records_frame"), QRectF(16, c.records_y, 352, c.records_height));
  EXPECT_EQ(rect_in_page("records_scroll_view"), QRectF(16, c.records_y, 352, c.records_height));
  // The clip lies 1 inside the frame on every side, which keeps scrolled text off the border line.
  EXPECT_EQ(rect_in_page("records_clip"), QRectF(17, c.records_y + 1, 350, c.records_height - 2));
  // The visible area is 12 narrower and 12 lower than the scroll view, on the sides of the two
  // scroll bars. This holds even here, where neither bar is visible.
  EXPECT_EQ(rect_in(records_view(), page_), QRectF(16, c.records_y, 340, c.records_height - 12));
  // The text is inset by 8 at the left, top and right of the visible area: 340 - 16 = 324. Its
  // height is that of the visible area, without the inset taken off.
  EXPECT_EQ(rect_in_page("records_text"), QRectF(24, c.records_y + 8, 324, c.records_height - 12));
  EXPECT_EQ(rect_in_page("notice_line"), QRectF(16, c.notice_y, 352, c.notice_height));
  // Clipping is expected only while there is no notice, when the line is 0 high.
  EXPECT_EQ(find("notice_clip")->clip(), !c.notice);
  EXPECT_EQ(rect_in_page("open_log_folder_button"), QRectF(16, 480, 352, 48));
  // Short records: the content is the visible area and nothing scrolls.
  EXPECT_EQ(records_view()->property("contentHeight").toDouble(), c.records_height - 12);
  EXPECT_FALSE(in("records_scroll_view", "vertical_scroll_bar")->isVisible());
  EXPECT_FALSE(in("records_scroll_view", "horizontal_scroll_bar")->isVisible());
}

// In the plain case the records run from 104 to 464, which is 360 high. A notice of 18 takes its
// room from them, 360 - 18 = 342, and the error panel with its gap takes 96, 360 - 96 = 264. With
// both, 246 is left.
INSTANTIATE_TEST_SUITE_P(
    DiagnosticsPage, Column,
    testing::Values(ColumnCase{"plain", false, false, 72, 104, 360, 472, 0},
                    ColumnCase{"notice", false, true, 72, 104, 342, 454, 18},
                    ColumnCase{"last_error", true, false, 168, 200, 264, 472, 0},
                    ColumnCase{"last_error_and_notice", true, true, 168, 200, 246, 454, 18}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DiagnosticsPageTest, TheRecordsRefuseEditsWhileSelectionAndCopyWork) {
  const std::string records = "[2026-12-22 04:00:00.000] ERROR · ui/start\nno display";
  window().set_diagnostic_records_text(records);
  open();
  QQuickItem* text = find("records_text");
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clipboard gets a text that is not in the records, so a paste that went through would show
  // in the comparison below.
  clipboard->setText("pasted");
  click(text);
  EXPECT_EQ(focused(), text);
  key(Qt::Key_X);
  key(Qt::Key_V, Qt::ControlModifier);
  // The click left the cursor somewhere in the middle. Going to the start first makes the two
  // selected characters known: "[" and "2".
  key(Qt::Key_Home, Qt::ControlModifier);
  key(Qt::Key_Right, Qt::ShiftModifier);
  key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(text->property("selectedText").toString(), "[2") << "by keyboard";
  // Cut and delete are tried while a selection exists, since without one they would change nothing
  // even in an editable text.
  key(Qt::Key_X, Qt::ControlModifier);
  key(Qt::Key_Delete);
  EXPECT_EQ(text_of(text).toStdString(), records) << "typing, paste, cut and delete refused";
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), "[2");

  // The context menu's two entries.
  clipboard->setText("");
  // Opens the menu anew for each entry, because choosing one closes it. The assertions inside
  // return from the lambda only, so the test goes on after a failed lookup and the checks that
  // follow fail as well.
  const auto menu_entry = [&](const char* entry) {
    QTest::mouseClick(&window().window(), Qt::RightButton, {}, centre_of(text));
    QQuickItem* item = find(entry);
    ASSERT_NE(item, nullptr) << entry;
    ASSERT_TRUE(item->isVisible()) << entry;
    click(item);
  };
  // This order is needed: the copy entry works on the selection that this entry makes. The
  // clipboard was emptied before, so the two characters copied by keyboard can't be mistaken for
  // the result.
  menu_entry("select_all_item");
  EXPECT_EQ(text->property("selectedText").toString().toStdString(), records);
  menu_entry("copy_item");
  EXPECT_EQ(clipboard->text().toStdString(), records);
  EXPECT_EQ(text_of(text).toStdString(), records);
}

// Where the records stand after the cursor moves to a line, from a start offset.
struct CursorCase {
  const char* name;
  int lines;          // of the records text
  int start_line;     // the cursor's line before the move
  bool start_at_end;  // the view scrolled to its end first
  int line;           // the cursor's line after the move
  // TopEdge and TwentyAboveBottom describe the least scrolling that brings the line in from above
  // or from below. FirstLineAtTop has its own check with a fixed offset.
  enum { Stays, TopEdge, TwentyAboveBottom, FirstLineAtTop } outcome;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

class CursorInView : public DiagnosticsPageTest, public testing::WithParamInterface<CursorCase> {};

// Moves the cursor by property rather than by keys, so each case is one jump between two known
// lines. The expected offset is worked out from the cursor rectangle after the move and does not
// depend on the font's line height.
TEST_P(CursorInView, TheRecordsScrollOnlyAsFarAsTheCursorNeeds) {
  const CursorCase& c = GetParam();
  window().set_diagnostic_records_text(numbered_lines(c.lines));
  open();
  QQuickItem* text = find("records_text");
  QQuickItem* view = records_view();
  const auto line_start = [&](int line) {
    return static_cast<int>(numbered_lines(line).size()) + (line ? 1 : 0);
  };
  text->setProperty("cursorPosition", line_start(c.start_line));
  // The largest offset the view can have. It is read after the text is laid out, as it depends on
  // the content's height.
  const double range = view->property("contentHeight").toDouble() - view->height();
  if (c.start_at_end) view->setProperty("contentY", range);
  // Taken after both the first cursor move and the explicit scrolling, since either can change the
  // offset. Only the second move is under test.
  const double before = offset_of(view);
  text->setProperty("cursorPosition", line_start(c.line));
  // The cursor rectangle is relative to the text, which starts 8 below the top of the content;
  // adding 8 makes it comparable with contentY.
  const double top = text->property("cursorRectangle").toRectF().y() + 8;
  switch (c.outcome) {
    case CursorCase::Stays: EXPECT_EQ(offset_of(view), before); break;
    case CursorCase::TopEdge: EXPECT_DOUBLE_EQ(offset_of(view), top); break;
    case CursorCase::TwentyAboveBottom:
      EXPECT_DOUBLE_EQ(offset_of(view), top - view->height() + 20);
      break;
    case CursorCase::FirstLineAtTop:
      // The view stops as soon as the line is visible, so the inset of 8 above the first line
      // stays scrolled out and the offset does not return to 0.
      EXPECT_EQ(offset_of(view), 8) << "the first line touches the top edge";
      break;
  }
  // Holds for all outcomes: the offset stays within the content. A text shorter than the view may
  // have no range at all, hence the lower limit of 0 for the maximum.
  EXPECT_GE(offset_of(view), 0);
  EXPECT_LE(offset_of(view), std::max(range, 0.0));
  EXPECT_EQ(view->property("contentX").toDouble(), 0);
}

// Three lines fit into the view, so the first case can't scroll. The 80 lines of the others do not
// fit; the last two cases start at the end to approach the target from below.
INSTANTIATE_TEST_SUITE_P(
    DiagnosticsPage, CursorInView,
    testing::Values(CursorCase{"short_text_last_line", 3, 0, false, 2, CursorCase::Stays},
                    CursorCase{"inside_the_view", 80, 0, false, 5, CursorCase::Stays},
                    CursorCase{"below_the_view", 80, 0, false, 40, CursorCase::TwentyAboveBottom},
                    CursorCase{"last_line", 80, 0, false, 79, CursorCase::TwentyAboveBottom},
                    CursorCase{"above_the_view", 80, 79, true, 30, CursorCase::TopEdge},
                    CursorCase{"back_to_the_first_line", 80, 79, true, 0,
                               CursorCase::FirstLineAtTop}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DiagnosticsPageTest, TheLogPathIsElidedRightAlignedAndLabelled) {
  const std::string path =
      "/home/someone/.local/share/vorn/logs/with/a/rather/deep/folder/structure/vorn.log";
  window().set_log_path_text(path);
  open();
  QQuickItem* label = find("log_path_label");
  EXPECT_TRUE(label->property("truncated").toBool());
  EXPECT_EQ(label->property("horizontalAlignment").toInt(), Qt::AlignRight);
  EXPECT_EQ(label->property("elide").toInt(), Qt::ElideRight);
  EXPECT_EQ(label->property("lineCount").toInt(), 1);
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(label);
  // The label shows a shortened path, but its accessible name carries the whole of it.
  EXPECT_EQ(a11y->text(QAccessible::Name).toStdString(), "Log file " + path);
  window().set_log_path_text("");
  // The interface fetched before the change is read again, so the name has to follow the property.
  // An empty path leaves just the prefix with its trailing space.
  EXPECT_EQ(a11y->text(QAccessible::Name), "Log file ");
}

TEST_F(DiagnosticsPageTest, EscapeClosesFromTheRecordsAndTheButtonsActOnce) {
  open();
  // Recording starts once the page is open, so nothing invoked while opening it is counted.
  record_every_callback();
  click(find("records_text"));
  key(Qt::Key_Escape);
  EXPECT_EQ(callbacks_, std::vector<std::string>{"close_diagnostics()"});
  callbacks_.clear();
  // Clicking the title takes the focus away from the records, so Return and Space then reach the
  // page and no button.
  QTest::mouseClick(&window().window(), Qt::LeftButton, {}, QPoint(300, 40));  // the title
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  EXPECT_EQ(callbacks_, std::vector<std::string>{}) << "on the page itself";
  click(find("open_log_folder_button"));
  EXPECT_EQ(callbacks_, std::vector<std::string>{"open_log_folder()"});
  callbacks_.clear();
  click(find("back_button"));
  key(Qt::Key_Space);
  // One call comes from the click and one from Space on the button that the click focused. The
  // page stays open in between, since the callback is only recorded.
  EXPECT_EQ(callbacks_, std::vector<std::string>(2, "close_diagnostics()"));
}

TEST_F(DiagnosticsPageTest, AssistiveTechnologyMeetsTheSevenElementsAndThePanelsTwo) {
  window().set_log_path_text("/var/vorn/logs/vorn.log");
  window().set_diagnostics_notice("Couldn’t read the log file; showing this process only: gone");
  open();
  std::vector<Exposed> expected{
      {QAccessible::Button, "Back to quick access"},
      {QAccessible::StaticText, "Diagnostics"},
      {QAccessible::StaticText, "Recent activity"},
      {QAccessible::StaticText, "Log file /var/vorn/logs/vorn.log"},
      {QAccessible::EditableText, "Recent diagnostic records. Text can be selected and copied."},
      {QAccessible::StaticText, "Couldn’t read the log file; showing this process only: gone"},
      {QAccessible::Button, "Open the VORN diagnostic log folder"}};
  EXPECT_EQ(exposed_below(QAccessible::queryAccessibleInterface(&window().window())), expected);
  QAccessibleInterface* records = QAccessible::queryAccessibleInterface(find("records_text"));
  EXPECT_TRUE(records->state().readOnly);
  // No records were set in this test, so this is the text the page shows from the start.
  EXPECT_EQ(records->text(QAccessible::Value), "No diagnostic records are available.");

  window().set_last_error_text("ui / start: failed");
  // The panel is created by the new text; pending work is finished before the tree is read again.
  settle();
  // Index 2 is right behind the back button and the title, so the panel is met before the activity
  // header, as it is seen on the page.
  expected.insert(
      expected.begin() + 2,
      {{QAccessible::StaticText, "Last recorded error"},
       {QAccessible::EditableText, "Last recorded error. Scroll to read the full message."}});
  EXPECT_EQ(exposed_below(QAccessible::queryAccessibleInterface(&window().window())), expected);
  QAccessibleInterface* message = QAccessible::queryAccessibleInterface(find("last_error_message"));
  EXPECT_TRUE(message->state().readOnly);
  EXPECT_EQ(message->text(QAccessible::Value), "ui / start: failed");
}

// Assistive technology can replace the text although the field is read-only. From then on the text
// no longer follows the property, which still takes the newer records; a page opened afresh shows
// them.
TEST_F(DiagnosticsPageTest, ASetValueOnTheRecordsReplacesThemUntilThePageOpensAgain) {
  open();
  QAccessibleInterface* records = QAccessible::queryAccessibleInterface(find("records_text"));
  records->setText(QAccessible::Value, "replaced");
  EXPECT_EQ(text_of(find("records_text")), "replaced");
  window().set_diagnostic_records_text("newer records");
  EXPECT_EQ(text_of(find("records_text")), "replaced");
  // The page has to be left first, so that opening it again builds it anew from the property.
  window().set_active_page(QuickAccessPage::Mapping);
  open();
  EXPECT_EQ(text_of(find("records_text")), "newer records");
}

TEST_F(DiagnosticsPageTest, TheRecordsFrameShowsTheFocusInBothSchemes) {
  open();
  QQuickItem* frame = find("records_frame");
  // The border is an object of its own with a colour property, so it is read in two steps, and
  // again on each call, because scheme and focus change between calls.
  const auto border = [&] {
    return frame->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  for (const auto& [scheme, idle, focus] :
       {std::tuple{Scheme::Light, QColor(121, 116, 126), QColor(52, 50, 54)},
        std::tuple{Scheme::Dark, QColor(147, 143, 153), QColor(202, 202, 202)}}) {
    window().color_scheme().set_scheme(scheme);
    // Moves the focus out of the records before the idle colour is read. In the second round they
    // still have it from the click in the first.
    QTest::mouseClick(&window().window(), Qt::LeftButton, {}, QPoint(300, 40));
    EXPECT_EQ(border(), idle);
    click(find("records_text"));
    EXPECT_EQ(border(), focus);
  }
  EXPECT_EQ(frame->property("radius").toDouble(), 4);
}

class LastErrorPanelTest : public DiagnosticsPageTest {};

TEST_F(LastErrorPanelTest, ThePanelComesWithATextIsUpdatedInPlaceAndGoes) {
  open();
  EXPECT_EQ(find("LastErrorPanel"), nullptr);
  window().set_last_error_text("ui / start: first");
  // The guarded pointer turns null if the panel is destroyed. The comparison after the second text
  // therefore also fails for a new panel that happens to get the old address.
  QPointer<QQuickItem> panel = find("LastErrorPanel");
  ASSERT_NE(panel, nullptr);
  window().set_last_error_text("ui / start: second");
  EXPECT_EQ(find("LastErrorPanel"), panel.data());
  EXPECT_EQ(text_of(find("last_error_message")), "ui / start: second");
  window().set_last_error_text("");
  EXPECT_EQ(find("LastErrorPanel"), nullptr);
}

TEST_F(LastErrorPanelTest, AShortMessageIsCentredInItsArea) {
  window().set_last_error_text("ui / start: failed");
  open();
  QQuickItem* panel = find("LastErrorPanel");
  EXPECT_EQ(rect_in(find("last_error_title"), panel), QRectF(12, 12, 328, 20));
  EXPECT_EQ(rect_in(find("last_error_scroll"), panel), QRectF(12, 36, 328, 50));
  // The visible area is the scroll view less 12 for each bar: 328 - 12 = 316 and 50 - 12 = 38. The
  // message is as wide as this area and is centred in its height, so one 18 high would start at
  // (38 - 18) / 2 = 10.
  EXPECT_EQ(rect_in(panel_view(), panel), QRectF(12, 36, 316, 38));
  EXPECT_EQ(panel->property("radius").toDouble(), 12);
  QQuickItem* message = find("last_error_message");
  EXPECT_EQ(message->width(), 316);
  EXPECT_LT(message->height(), 38);
  EXPECT_DOUBLE_EQ(rect_in(message, panel_view()).y(), (38 - message->height()) / 2);
  EXPECT_FALSE(in("last_error_scroll", "vertical_scroll_bar")->isVisible());
  EXPECT_FALSE(in("last_error_scroll", "horizontal_scroll_bar")->isVisible());
}

TEST_F(LastErrorPanelTest, ALongMessageScrollsByTheWheelToItsEndButNotByTheCursor) {
  std::string message = "mapping / start: ";
  for (int i = 0; i < 12; ++i) message += "the virtual display did not report its mode in time; ";
  window().set_last_error_text(message);
  open();
  QQuickItem* view = panel_view();
  QQuickItem* text = find("last_error_message");
  // The furthest offset is the message's height less the 38 that are visible. The assertion after
  // it makes sure there is something to scroll, as the later checks would mean nothing otherwise.
  const double end = text->height() - 38;
  ASSERT_GT(end, 0);
  EXPECT_EQ(rect_in(text, view).y(), 0) << "a long message starts at the top";
  // The bar fades in over the shared 250 ms curve.
  QQuickItem* bar = in("last_error_scroll", "vertical_scroll_bar");
  auto* fade = bar->findChild<QObject*>("bar_fade_animation");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->property("duration").toInt(), 250);
  EXPECT_EQ(fade->property("easing").value<QEasingCurve>().toCubicSpline(),
            (QList<QPointF>{{0.25, 0.1}, {0.25, 1}, {1, 1}}));
  // Waits for the end of the fade instead of sleeping. The limit is far above the 250 ms so that a
  // slow machine does not fail the test.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->opacity() == 1; }, 10000));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(in("last_error_scroll", "horizontal_scroll_bar")->isVisible());

  QTest::mouseClick(&window().window(), Qt::LeftButton, {}, centre_of(view));
  EXPECT_EQ(focused(), text);
  // Takes the cursor to the end of the message, where the records view would have followed it.
  // Here the offset must stay at 0, which leaves scrolling to the wheel.
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_PageDown);
  EXPECT_GT(text->property("cursorPosition").toInt(), 0);
  EXPECT_EQ(offset_of(view), 0) << "the keyboard cursor does not scroll";

  const QPoint over = centre_of(view);
  wheel_at(over, 1, -120);
  EXPECT_GT(offset_of(view), 0);
  // Far more steps than the message needs, to show that the offset stops exactly at the end; the
  // same number back must stop at 0.
  wheel_at(over, 100, -120);
  EXPECT_DOUBLE_EQ(offset_of(view), end);
  EXPECT_EQ(view->property("contentX").toDouble(), 0);
  wheel_at(over, 100, 120);
  EXPECT_EQ(offset_of(view), 0);
}

TEST_F(LastErrorPanelTest, TheColoursInvertForTheSelectionInBothSchemes) {
  window().set_last_error_text("ui / start: failed");
  open();
  QQuickItem* panel = find("LastErrorPanel");
  QQuickItem* message = find("last_error_message");
  const auto colour = [](QQuickItem* item, const char* property) {
    return item->property(property).value<QColor>();
  };
  // The scheme is switched while the page is open, so the colours have to follow it without the
  // panel being built again. Selected text swaps the pair: the container colour on a ground of the
  // content colour.
  for (const auto& [scheme, container, on_container] :
       {std::tuple{Scheme::Light, QColor(255, 218, 214), QColor(65, 0, 2)},
        std::tuple{Scheme::Dark, QColor(147, 0, 10), QColor(255, 218, 214)}}) {
    window().color_scheme().set_scheme(scheme);
    EXPECT_EQ(colour(panel, "color"), container);
    EXPECT_EQ(colour(find("last_error_title"), "color"), on_container);
    EXPECT_EQ(colour(message, "color"), on_container);
    EXPECT_EQ(colour(message, "selectedTextColor"), container);
    EXPECT_EQ(colour(message, "selectionColor"), on_container);
  }
}

}  // namespace
}  // namespace vorn::quick_access
