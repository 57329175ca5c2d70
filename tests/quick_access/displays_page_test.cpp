// The displays page through the real root and the facade: a row's edits and the callbacks they
// invoke while the UI layer rewrites the row, the lock, the footer, the keys, the layout, the
// colours and what assistive technology sees.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <QRectF>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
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

// A display with detected values and nothing entered: the override texts and the problem text stay
// empty and the ratio index keeps its default. Tests change just the fields they are about.
DisplayOverrideRowData display(std::string id, std::string name) {
  DisplayOverrideRowData row;
  row.display_id = std::move(id);
  row.display_name = std::move(name);
  row.native_resolution_text = "2560 × 1440";
  row.detected_refresh_text = "EDID · 59.94";
  row.edid_diagonal_text = "27.0";
  row.physical_size_text = "597 × 336 mm";
  return row;
}

class DisplaysPageTest : public PageFixture {
 protected:
  // The rows are in the model before the page is created, so its first layout already contains
  // them.
  void open(const DisplayOverrideRows& rows) {
    window().set_display_override_rows(rows);
    open_page(QuickAccessPage::Displays, "DisplaysPage");
  }
  void open_two() { open({display("a", "Left"), display("b", "Right")}); }

  // The named element of the row at `index`.
  QQuickItem* row_part(int index, const char* name) {
    // The column can hold children other than rows, so only those with the row's object name are
    // counted. For index 1 the first row raises seen to 1 and the second one matches. A missing
    // column, row or element gives null.
    QQuickItem* rows = find("list_column");
    int seen = 0;
    for (QQuickItem* child : rows ? rows->childItems() : QList<QQuickItem*>{}) {
      if (child->objectName() != "DisplayOverrideRow") continue;
      if (seen++ == index) return find_in(child, QString::fromLatin1(name));
    }
    return nullptr;
  }
  // The card has no lookup of its own here; it is reached as the parent of its header column.
  QQuickItem* row_card(int index) {
    QQuickItem* part = row_part(index, "header_column");
    return part ? part->parentItem() : nullptr;
  }
  static QColor color_of(QQuickItem* item, const char* property = "color") {
    return item->property(property).value<QColor>();
  }
  QQuickItem* flickable() { return in("display_list", "content_flickable"); }
};

// The UI layer as the page meets it: every edit is stored into the row and the row written back,
// with a size that follows the text, in the same turn as the keystroke.
class RewritingHandler {
 public:
  // The callbacks keep this object's address, so it must stay alive and in place while the window
  // can still invoke them. A callback registered later for the same event takes the place of the
  // one set here.
  explicit RewritingHandler(QuickAccessWindow& w) : window_(w) {
    w.on_edit_display_override([this](const std::string& text, int row, int aspect_index) {
      calls.push_back("override(" + text + ", " + std::to_string(row) + ", " +
                      std::to_string(aspect_index) + ")");
      rewrite(row, text, aspect_index);
    });
    // A reset clears the diagonal and also puts the ratio back to index 0, which the next edit of
    // that row then passes on.
    w.on_reset_display_override([this](int row) {
      calls.push_back("reset(" + std::to_string(row) + ")");
      rewrite(row, "", 0);
    });
    // Only recorded, not written back: the page itself has stored the refresh text in the model by
    // the time this is invoked.
    w.on_edit_display_aspect([this](int row, const std::string& text) {
      calls.push_back("refresh(" + std::to_string(row) + ", " + text + ")");
    });
  }

  std::vector<std::string> calls;

 private:
  // Works on a copy of the rows and writes a single one back, so the model reports a change for
  // that row alone and the delegates stay. The size text depends on the diagonal: "27." gives "27.
  // in" and an empty one gives the detected size again, which lets a test see that the handler's
  // row arrived.
  void rewrite(int row, const std::string& diagonal, int aspect_index) {
    DisplayOverrideRows rows = window_.get_display_override_rows();
    DisplayOverrideRowData& data = rows.at(static_cast<std::size_t>(row));
    data.diagonal_text = diagonal;
    data.aspect_index = aspect_index;
    data.physical_size_text = diagonal.empty() ? "597 × 336 mm" : diagonal + " in";
    ASSERT_TRUE(window_.set_display_override_row(static_cast<std::size_t>(row), data));
  }

  QuickAccessWindow& window_;
};

TEST_F(DisplaysPageTest, TypingKeepsFocusAndCaretAndEachKeystrokeReachesTheHandlerOnce) {
  open_two();
  // Created after the page is open, so calls holds nothing but the edits made below.
  RewritingHandler handler(window());
  QQuickItem* field = row_part(1, "diagonal_field");
  QQuickItem* aspect = row_part(1, "aspect_dropdown");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(aspect->property("input_enabled").toBool()) << "no diagonal yet";
  click(field);
  // Each key is one edit with the whole text so far: "2", "27", "27.". The unfinished number "27."
  // is passed on as typed, and the rewrite must not normalise it in the field.
  for (const Qt::Key k : {Qt::Key_2, Qt::Key_7, Qt::Key_Period}) key(k);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"override(2, 1, 0)", "override(27, 1, 0)",
                                                     "override(27., 1, 0)"}));
  EXPECT_EQ(focused(), field) << "the rewritten row keeps its field";
  // Three characters were typed, so the caret stands behind the third. A field whose text had been
  // replaced from outside could have lost this position.
  EXPECT_EQ(field->property("cursorPosition").toInt(), 3);
  EXPECT_EQ(text_of(row_part(1, "edid_info_text")), "27. in") << "the handler's row shows";
  EXPECT_TRUE(aspect->property("input_enabled").toBool());
  EXPECT_EQ(window().get_display_override_rows()[0].diagonal_text, "") << "other rows untouched";

  handler.calls.clear();
  // Deleting from "27." passes through "27" and "2" as normal edits. The third step empties the
  // field and must arrive as a reset instead of an override with an empty text.
  for (int i = 0; i < 3; ++i) key(Qt::Key_Backspace);
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"override(27, 1, 0)", "override(2, 1, 0)", "reset(1)"}));
  EXPECT_EQ(focused(), field);
  EXPECT_FALSE(aspect->property("input_enabled").toBool());
  // With no diagonal entered the size comes from the EDID again, so its prefix is back.
  EXPECT_EQ(text_of(row_part(1, "edid_info_text")), "EDID · 597 × 336 mm");
}

TEST_F(DisplaysPageTest, ARatioChoicePassesTheDiagonalAndTheNewIndex) {
  DisplayOverrideRows rows{display("a", "Left"), display("b", "Right")};
  // The ratio can only be chosen once a diagonal is there, so the row starts with one. Index 2
  // differs from the chosen 4, which makes the choice a real change.
  rows[0].diagonal_text = "24.5";
  rows[0].aspect_index = 2;
  open(rows);
  RewritingHandler handler(window());
  // The first row is the one found by name, and its frame belongs to the closed dropdown. The
  // click opens the list, whose entries are looked up only afterwards.
  click(in("DisplayOverrideRow", "frame"));
  QQuickItem* list = find("list_rows");
  ASSERT_NE(list, nullptr);
  click(find_in(list, "row_4"));
  // The diagonal goes along unchanged as "24.5", because one callback carries both values.
  EXPECT_EQ(handler.calls, std::vector<std::string>{"override(24.5, 0, 4)"});
  EXPECT_EQ(window().get_display_override_rows()[0].aspect_index, 4);
  EXPECT_EQ(text_of(in("DisplayOverrideRow", "face_text")).toStdString(), "4:3");
}

TEST_F(DisplaysPageTest, ARefreshEditIsWrittenThenPassedWithItsRowAlsoWhenEmpty) {
  DisplayOverrideRows rows{display("a", "Left"), display("b", "Right")};
  rows[1].refresh_text = "7";
  open(rows);
  RewritingHandler handler(window());
  std::vector<std::string> stored;
  // Takes the place of the handler's own refresh callback and also reads the model from inside the
  // call. This shows the order: the new text has to be stored already when the callback runs.
  window().on_edit_display_aspect([&](int row, const std::string& text) {
    handler.calls.push_back("refresh(" + std::to_string(row) + ", " + text + ")");
    stored.push_back(window().get_display_override_rows()[1].refresh_text);
  });
  QQuickItem* field = row_part(1, "refresh_field");
  // Starting from "7", the keys give "75", "7" and an empty text. Unlike the diagonal, an emptied
  // refresh rate has no reset of its own and is passed as an empty string.
  click(field);
  key(Qt::Key_5);
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"refresh(1, 75)", "refresh(1, 7)", "refresh(1, )"}));
  EXPECT_EQ(stored, (std::vector<std::string>{"75", "7", ""})) << "in the model first";
  // With the field empty, the detected rate shows as its placeholder.
  EXPECT_EQ(field->property("placeholderText").toString(), "EDID · 59.94");
}

TEST_F(DisplaysPageTest, ADiagonalOfBlanksCountsAsEntered) {
  DisplayOverrideRows rows{display("a", "Left")};
  // Two blanks are not an empty text. The page compares without trimming, so the ratio is enabled
  // and the EDID prefix is gone.
  rows[0].diagonal_text = "  ";
  open(rows);
  RewritingHandler handler(window());
  QQuickItem* aspect = row_part(0, "aspect_dropdown");
  EXPECT_TRUE(aspect->property("input_enabled").toBool()) << "from the model";
  EXPECT_EQ(text_of(row_part(0, "edid_info_text")), "597 × 336 mm") << "no EDID prefix";
  click(in("aspect_dropdown", "frame"));
  click(find_in(find("list_rows"), "row_1"));
  // The blanks reach the callback untouched, as do the three set through the accessible value
  // below. That second call also carries ratio index 1, which the handler stored after the choice.
  EXPECT_EQ(handler.calls, std::vector<std::string>{"override(  , 0, 1)"});

  handler.calls.clear();
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row_part(0, "diagonal_field"));
  ASSERT_NE(a11y, nullptr);
  a11y->setText(QAccessible::Value, "   ");
  EXPECT_EQ(handler.calls, std::vector<std::string>{"override(   , 0, 1)"}) << "set-value";
}

TEST_F(DisplaysPageTest, WhileLockedNothingIsEditedAndNothingInvoked) {
  // Each of the three setters locks the page by itself. They are tried one at a time, so a
  // condition missing from the lock is named in the failure message.
  const std::vector<std::tuple<const char*, void (QuickAccessWindow::*)(const bool&)>> locks{
      {"load failed", &QuickAccessWindow::set_displays_load_failed},
      {"running", &QuickAccessWindow::set_mapping_running},
      {"busy", &QuickAccessWindow::set_mapping_busy}};
  for (const auto& [what, lock] : locks) {
    DisplayOverrideRows rows{display("a", "Left")};
    // With a diagonal present the dropdown would be enabled, so the lock alone can be what keeps
    // it shut.
    rows[0].diagonal_text = "27";
    open(rows);
    (window().*lock)(true);
    // Recording begins after the rows and the lock are set; the list is cleared as well, since it
    // still holds the last edit of the previous round.
    record_every_callback();
    callbacks_.clear();
    click(row_part(0, "diagonal_field"));
    key(Qt::Key_5);
    click(row_part(0, "refresh_field"));
    key(Qt::Key_5);
    click(in("aspect_dropdown", "frame"));
    EXPECT_FALSE(find("aspect_dropdown")->property("open").toBool()) << what;
    QAccessibleInterface* a11y =
        QAccessible::queryAccessibleInterface(row_part(0, "refresh_field"));
    // Setting the accessible value goes past the mouse and the keyboard, so it needs its own check
    // that the lock holds.
    a11y->setText(QAccessible::Value, "120");
    EXPECT_EQ(callbacks_, std::vector<std::string>{}) << what;
    EXPECT_EQ(window().get_display_override_rows(), rows) << what;
    EXPECT_EQ(text_of(row_part(0, "refresh_field")), "") << what;

    (window().*lock)(false);
    // The same field takes input again once the lock is lifted, without the page being reopened: 5
    // typed behind "27" gives "275".
    click(row_part(0, "diagonal_field"));
    key(Qt::Key_5);
    EXPECT_EQ(callbacks_, std::vector<std::string>{"edit_display_override(275, 0, 0)"})
        << what << ": editable again";
    // Leaves the page, so the next round opens a new one and not the page already used.
    window().set_active_page(QuickAccessPage::Mapping);
  }
}

// The first four flags are set on the window, the last two are expected of the buttons. Any one of
// the first three locks both buttons; valid matters for saving only.
struct FooterCase {
  bool load_failed, running, busy, valid;
  bool reread_enabled, save_enabled;
};

// Prints the flags by name, as these cases have no names of their own.
void PrintTo(const FooterCase& c, std::ostream* out) {
  *out << "load_failed " << c.load_failed << " running " << c.running << " busy " << c.busy
       << " valid " << c.valid;
}

class Footer : public DisplaysPageTest, public testing::WithParamInterface<FooterCase> {};

TEST_P(Footer, TheButtonsFollowTheLockAndValidityAndClickOnceEach) {
  const FooterCase& c = GetParam();
  open_two();
  window().set_displays_load_failed(c.load_failed);
  window().set_mapping_running(c.running);
  window().set_mapping_busy(c.busy);
  window().set_displays_valid(c.valid);
  record_every_callback();
  QQuickItem* reread = find("reread_button");
  QQuickItem* save = find("save_button");
  EXPECT_EQ(reread->isEnabled(), c.reread_enabled);
  EXPECT_EQ(save->isEnabled(), c.save_enabled);
  // Both buttons are clicked in every case. A disabled one must add nothing, and the expected list
  // follows the order of the clicks.
  click(reread);
  click(save);
  std::vector<std::string> expected;
  if (c.reread_enabled) expected.push_back("reread_displays()");
  if (c.save_enabled) expected.push_back("save_display_settings()");
  EXPECT_EQ(callbacks_, expected);
  // The accessible press follows the same rule.
  callbacks_.clear();
  // An accessible press does not pass through a mouse click, so a disabled button has to refuse it
  // separately.
  for (QQuickItem* button : {reread, save})
    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
  EXPECT_EQ(callbacks_, expected);
}

// From no lock with valid input, through invalid input and each lock alone, to everything at once.
// With {false, false, false, false} only reading again is possible.
INSTANTIATE_TEST_SUITE_P(DisplaysPage, Footer,
                         testing::Values(FooterCase{false, false, false, true, true, true},
                                         FooterCase{false, false, false, false, true, false},
                                         FooterCase{true, false, false, true, false, false},
                                         FooterCase{false, true, false, true, false, false},
                                         FooterCase{false, false, true, true, false, false},
                                         FooterCase{true, true, true, false, false, false}));

TEST_F(DisplaysPageTest, EscapeClosesFromAnywhereAndReturnOrSpaceOnlyFromTheBackButton) {
  open_two();
  record_every_callback();
  click(row_part(0, "diagonal_field"));
  // Neither key may close the page from inside a field, and the blank must not be reported as an
  // edit of the diagonal either.
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  EXPECT_EQ(callbacks_, std::vector<std::string>{}) << "in a field";
  key(Qt::Key_Escape);
  EXPECT_EQ(callbacks_, std::vector<std::string>{"close_displays()"}) << "from a field";
  callbacks_.clear();
  // The title takes no focus itself, so after this click the page has it. There Escape still
  // closes, while Return and Space have nothing to act on.
  QTest::mouseClick(&window().window(), Qt::LeftButton, {}, QPoint(300, 40));  // the title
  EXPECT_EQ(focused(), page_);
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  EXPECT_EQ(callbacks_, std::vector<std::string>{}) << "on the page";
  key(Qt::Key_Escape);
  EXPECT_EQ(callbacks_, std::vector<std::string>{"close_displays()"});
  callbacks_.clear();
  click(find("back_button"));
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  key(Qt::Key_Escape);
  // The click, Return, Space and Escape give one call each. The page remains usable throughout,
  // because the recorded callback does not change the active page.
  EXPECT_EQ(callbacks_, std::vector<std::string>(4, "close_displays()")) << "click, keys";
}

// The list, the error line and the footer for a number of rows and an error text.
struct LayoutCase {
  const char* name;
  int rows;
  const char* error;
  int error_lines;  // 0 without the error line
  // Whether the vertical bar is expected, that is, whether the rows are taller than the visible
  // part of the list.
  bool bar;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class Layout : public DisplaysPageTest, public testing::WithParamInterface<LayoutCase> {};

// The list starts at 72 and the footer at 480, with gaps of 8. Without an error the list is 472 -
// 72 = 400 high. An error line of height e ends at 472 and costs another gap, which leaves 392 -
// e.
TEST_P(Layout, TheColumnGivesTheListWhatTheOtherCellsLeave) {
  const LayoutCase& c = GetParam();
  DisplayOverrideRows rows;
  for (int i = 0; i < c.rows; ++i) rows.push_back(display(std::to_string(i), "Display"));
  window().set_displays_error(c.error);
  open(rows);
  QQuickItem* error = find("DisplaysPageError");
  ASSERT_EQ(error != nullptr, c.error_lines > 0);
  double list_height = 400;
  if (error) {
    // The height depends on the font, so it is read from the item and the other cells are checked
    // against it.
    const double e = error->height();
    EXPECT_EQ(error->property("lineCount").toInt(), c.error_lines);
    EXPECT_GT(e, 0);
    EXPECT_EQ(rect_in_page(error), QRectF(16, 472 - e, 352, e));
    list_height = 392 - e;
  }
  const double visible = list_height - 12;
  // A row is 184 high with 8 between rows, so n rows need n * 192 - 8. Three need 568, more than
  // the 388 visible; two need 376 and fit. Content smaller than the visible area is stretched to
  // it, and so is an empty list.
  const double content = std::max(visible, c.rows > 0 ? c.rows * 192.0 - 8 : 0.0);
  EXPECT_EQ(rect_in_page("page_background"), QRectF(0, 0, 384, 544));
  EXPECT_EQ(rect_in_page("header_row"), QRectF(16, 16, 352, 48));
  EXPECT_EQ(rect_in_page("back_button"), QRectF(16, 16, 80, 48));
  EXPECT_EQ(rect_in_page("title_text"), QRectF(104, 16, 264, 48));
  EXPECT_EQ(rect_in_page("display_list"), QRectF(16, 72, 352, list_height));
  EXPECT_EQ(rect_in_page(flickable()), QRectF(16, 72, 340, visible));
  // As wide as the visible area, so there is nothing to scroll sideways and the horizontal bar
  // stays hidden.
  EXPECT_EQ(flickable()->property("contentWidth").toDouble(), 340);
  EXPECT_DOUBLE_EQ(flickable()->property("contentHeight").toDouble(), content);
  EXPECT_EQ(in("display_list", "vertical_scroll_bar")->isVisible(), c.bar);
  EXPECT_FALSE(in("display_list", "horizontal_scroll_bar")->isVisible());
  EXPECT_EQ(rect_in_page("footer_row"), QRectF(16, 480, 352, 48));
  EXPECT_EQ(rect_in_page("reread_button"), QRectF(16, 480, 96, 48));
  EXPECT_EQ(rect_in_page("footer_spacer"), QRectF(120, 480, 144, 48));
  EXPECT_EQ(rect_in_page("save_button"), QRectF(272, 480, 96, 48));
  for (int i = 0; i < c.rows; ++i)
    EXPECT_EQ(rect_in(row_card(i), find("list_column")), QRectF(0, i * 192, 340, 184)) << i;
  QQuickItem* notice = find("NoDisplaysNotice");
  EXPECT_EQ(notice != nullptr, c.rows == 0);
  if (notice) {
    EXPECT_EQ(rect_in(notice, find("list_column")).topLeft(), QPointF(0, 0));
    EXPECT_EQ(notice->width(), 340);
    EXPECT_EQ(notice->property("lineCount").toInt(), 1);
  }
  if (c.bar) {
    // The wheel over the bar stops at the last row's bottom edge.
    for (int i = 0; i < 10; ++i) {
      // x 360 is in the strip from 356 to 368 that the bar takes, next to the rows rather than
      // over them. Ten notches are more than needed; for three rows the offset must stop at 568 -
      // 388 = 180.
      QWheelEvent wheel(QPointF(360, 200), QPointF(360, 200), QPoint(0, -120), QPoint(0, -120),
                        Qt::NoButton, {}, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&window().window(), &wheel);
    }
    EXPECT_DOUBLE_EQ(flickable()->property("contentY").toDouble(), content - visible);
    EXPECT_EQ(flickable()->property("contentX").toDouble(), 0);
  }
}

// Long enough to wrap to a second line in the 352 available.
constexpr char kLongError[] =
    "Couldn’t save the display overrides to the settings folder: the disk is full and no "
    "further data can be written until some room is made";

// Two rows fit while there is no error but scroll beside the wrapped one: the line and its gap
// take more from the list than the 12 that were to spare.
INSTANTIATE_TEST_SUITE_P(
    DisplaysPage, Layout,
    testing::Values(LayoutCase{"no_row", 0, "", 0, false},
                    LayoutCase{"two_rows_fit", 2, "", 0, false},
                    LayoutCase{"three_rows_scroll", 3, "", 0, true},
                    LayoutCase{"one_error_line", 1, "No connected screens", 1, false},
                    LayoutCase{"wrapped_error_rows_scroll", 2, kLongError, 2, true},
                    LayoutCase{"wrapped_error_no_row", 0, kLongError, 2, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DisplaysPageTest, TheErrorLineComesAndGoesAndTheNoticeFollowsTheRows) {
  open({});
  EXPECT_EQ(find("DisplaysPageError"), nullptr);
  EXPECT_EQ(text_of(find("NoDisplaysNotice")), "No displays");
  window().set_displays_error("No connected screens");
  // The error line is created and removed along with its text, so pending work is finished before
  // it is looked up.
  settle();
  ASSERT_NE(find("DisplaysPageError"), nullptr);
  EXPECT_EQ(text_of(find("DisplaysPageError")), "No connected screens");
  window().set_display_override_rows({display("a", "Left")});
  EXPECT_EQ(find("NoDisplaysNotice"), nullptr);
  window().set_displays_error("");
  settle();
  EXPECT_EQ(find("DisplaysPageError"), nullptr);
  // Not only the line but also its gap is given back to the list.
  EXPECT_EQ(rect_in_page("display_list").height(), 400);
  window().set_display_override_rows({});
  EXPECT_NE(find("NoDisplaysNotice"), nullptr);
}

TEST_F(DisplaysPageTest, EveryRectangleOfARow) {
  open_two();
  QQuickItem* card = row_card(0);
  // Rectangles are relative to the card, whose content starts 10 from its left edge and is 320
  // wide. The size row adds up to 176 + 8 + 16 + 8 + 112 = 320 and the refresh row to 288 + 8 + 24
  // = 320.
  const std::vector<std::tuple<const char*, QRectF>> boxes{
      {"header_column", {10, 10, 320, 38}},    {"display_name_text", {10, 10, 320, 20}},
      {"resolution_text", {10, 32, 320, 16}},  {"size_row", {10, 52, 320, 48}},
      {"diagonal_field", {10, 52, 176, 48}},   {"diagonal_unit_text", {194, 52, 16, 48}},
      {"aspect_dropdown", {218, 52, 112, 48}}, {"refresh_row", {10, 104, 320, 48}},
      {"refresh_field", {10, 104, 288, 48}},   {"refresh_unit_text", {306, 104, 24, 48}},
      {"edid_info_text", {10, 156, 320, 16}}};
  for (const auto& [name, box] : boxes) EXPECT_EQ(rect_in(row_part(0, name), card), box) << name;
  EXPECT_EQ(card->height(), 184);
  EXPECT_EQ(card->property("radius").toDouble(), 12);
}

// The fields in the middle go into the row, and line is the text expected from them.
struct InfoCase {
  const char* name;
  std::string problem, diagonal, edid_diagonal, size;
  std::string line;
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

class InfoLine : public DisplaysPageTest, public testing::WithParamInterface<InfoCase> {};

// A problem text wins over everything else. Otherwise the size is shown, with the EDID prefix only
// if nothing is entered and the EDID gave a diagonal.
TEST_P(InfoLine, TheLineAndItsColourInBothSchemes) {
  const InfoCase& c = GetParam();
  DisplayOverrideRowData row = display("a", "Left");
  row.problem_text = c.problem;
  row.diagonal_text = c.diagonal;
  row.edid_diagonal_text = c.edid_diagonal;
  row.physical_size_text = c.size;
  open({row});
  QQuickItem* line = row_part(0, "edid_info_text");
  EXPECT_EQ(text_of(line), QString::fromStdString(c.line));
  const bool problem = !c.problem.empty();
  // The scheme changes while the row is on screen, so the colour has to follow it; a problem uses
  // the error colour of each scheme.
  window().color_scheme().set_scheme(Scheme::Light);
  EXPECT_EQ(color_of(line), problem ? QColor(186, 26, 26) : QColor(28, 27, 31));
  window().color_scheme().set_scheme(Scheme::Dark);
  EXPECT_EQ(color_of(line), problem ? QColor(255, 180, 171) : QColor(230, 225, 229));
  // The placeholder offers the detected diagonal, or the word "Size" if there is none.
  EXPECT_EQ(row_part(0, "diagonal_field")->property("placeholderText").toString(),
            c.edid_diagonal.empty() ? QString("Size") : QString::fromStdString(c.edid_diagonal));
}

// In the first case the rejected "x" stays in the row while the line shows the problem. In the
// last there is neither an entered nor a detected diagonal, so the size text stands without a
// prefix.
INSTANTIATE_TEST_SUITE_P(
    DisplaysPage, InfoLine,
    testing::Values(InfoCase{"problem", "Enter a valid diagonal in inches", "x", "27.0", "",
                             "Enter a valid diagonal in inches"},
                    InfoCase{"entered", "", "24", "27.0", "531 × 299 mm", "531 × 299 mm"},
                    InfoCase{"from_edid", "", "", "27.0", "597 × 336 mm", "EDID · 597 × 336 mm"},
                    InfoCase{"no_size", "", "", "", "Size unavailable", "Size unavailable"}),
    [](const auto& test) { return std::string(test.param.name); });

// Expected colours for one combination of validity, lock and scheme. They are the plain colours of
// the items, before any opacity is applied.
struct FillCase {
  const char* name;
  bool valid;
  bool locked;
  Scheme scheme;
  QColor reread_fill, reread_content, save_fill, save_content;
  double enabled_opacity;  // of both fills
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }

class FilledButtonColours : public DisplaysPageTest,
                            public testing::WithParamInterface<FillCase> {};

TEST_P(FilledButtonColours, FillAndContentByStateAndScheme) {
  const FillCase& c = GetParam();
  window().color_scheme().set_scheme(c.scheme);
  window().set_displays_valid(c.valid);
  // One of the three locks stands for all of them here; how each of them acts on the buttons is
  // tested with the footer.
  window().set_mapping_running(c.locked);
  open_two();
  // Looks inside the named button, because both buttons use the same names for their parts. The
  // assertion ends only this lambda, so the other button is still checked.
  const auto check = [&](const char* button, const QColor& fill, const QColor& content) {
    QQuickItem* b = find(button);
    EXPECT_EQ(color_of(find_in(b, "fill")), fill) << button;
    QQuickItem* label = find_in(b, "label");
    ASSERT_NE(label, nullptr) << button;
    EXPECT_EQ(color_of(label), content) << button;
    // A disabled button fades its fill to 0.12 and its label to 0.38. The two values need separate
    // items: a label inside the faded layer would be dimmed twice.
    const double opacity = b->isEnabled() ? 1 : 0.12;
    EXPECT_DOUBLE_EQ(find_in(b, "fill_layer")->opacity(), opacity) << button;
    EXPECT_DOUBLE_EQ(label->opacity(), b->isEnabled() ? 1 : 0.38) << button;
    EXPECT_EQ(find_in(b, "fill")->property("radius").toDouble(), 20) << button;
  };
  check("reread_button", c.reread_fill, c.reread_content);
  check("save_button", c.save_fill, c.save_content);
}

// The enabled save button has the same pair of colours in the light and the dark scheme, so both
// cases share these constants.
const QColor kDeep(79, 55, 139), kDeepContent(234, 221, 255);
// Invalid input changes the save button alone, while the lock changes both. A disabled fill takes
// the scheme's normal text colour, (28, 27, 31) or (230, 225, 229), and the opacity makes it pale.
INSTANTIATE_TEST_SUITE_P(DisplaysPage, FilledButtonColours,
                         testing::Values(FillCase{"enabled_light",
                                                  true,
                                                  false,
                                                  Scheme::Light,
                                                  {232, 222, 248},
                                                  {30, 25, 43},
                                                  kDeep,
                                                  kDeepContent,
                                                  1},
                                         FillCase{"enabled_dark",
                                                  true,
                                                  false,
                                                  Scheme::Dark,
                                                  {74, 68, 88},
                                                  {232, 222, 248},
                                                  kDeep,
                                                  kDeepContent,
                                                  1},
                                         FillCase{"save_disabled_light",
                                                  false,
                                                  false,
                                                  Scheme::Light,
                                                  {232, 222, 248},
                                                  {30, 25, 43},
                                                  {28, 27, 31},
                                                  {30, 25, 43},
                                                  1},
                                         FillCase{"save_disabled_dark",
                                                  false,
                                                  false,
                                                  Scheme::Dark,
                                                  {74, 68, 88},
                                                  {232, 222, 248},
                                                  {230, 225, 229},
                                                  {232, 222, 248},
                                                  1},
                                         FillCase{"locked_light",
                                                  true,
                                                  true,
                                                  Scheme::Light,
                                                  {28, 27, 31},
                                                  {30, 25, 43},
                                                  {28, 27, 31},
                                                  {30, 25, 43},
                                                  0.12},
                                         FillCase{"locked_dark",
                                                  true,
                                                  true,
                                                  Scheme::Dark,
                                                  {230, 225, 229},
                                                  {232, 222, 248},
                                                  {230, 225, 229},
                                                  {232, 222, 248},
                                                  0.12}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DisplaysPageTest, AssistiveTechnologyMeetsThePageInOrderWithTheRowsLabels) {
  // The second display has no name. Its labels then start with a blank, as in " diagonal in
  // inches", and its name is still exposed as an empty text.
  DisplayOverrideRows rows{display("a", "Left"), display("b", "")};
  rows[1].problem_text = "Refresh rate is too large";
  window().set_displays_error("No connected screens");
  open(rows);
  settle();
  // The eight elements of a row in reading order. The labels of the fields contain the display's
  // name, which tells apart the same fields of different rows. The last element is the info line,
  // so a problem is read out in place of the size.
  const auto row = [](const QString& name, const QString& resolution, const QString& info) {
    return std::vector<Exposed>{
        {QAccessible::StaticText, name},
        {QAccessible::StaticText, resolution},
        {QAccessible::EditableText, name + " diagonal in inches"},
        {QAccessible::StaticText, "in"},
        {QAccessible::ComboBox, name + " physical aspect ratio"},
        {QAccessible::EditableText, name + " refresh rate in hertz; empty uses detected rate"},
        {QAccessible::StaticText, "Hz"},
        {QAccessible::StaticText, info}};
  };
  std::vector<Exposed> expected{{QAccessible::Button, "Back to mapping group"},
                                {QAccessible::StaticText, "Displays"}};
  // Rows come between the title and the error line, in model order, and the footer is last. The
  // comparison covers the full list, so an element exposed by mistake fails it too.
  for (auto& e : row("Left", "2560 × 1440", "EDID · 597 × 336 mm")) expected.push_back(e);
  for (auto& e : row("", "2560 × 1440", "Refresh rate is too large")) expected.push_back(e);
  expected.push_back({QAccessible::StaticText, "No connected screens"});
  expected.push_back({QAccessible::Button, "Read display EDID again"});
  expected.push_back({QAccessible::Button, "Save display settings"});
  EXPECT_EQ(exposed_below(QAccessible::queryAccessibleInterface(&window().window())), expected);

  QAccessibleInterface* save = QAccessible::queryAccessibleInterface(find("save_button"));
  // The save button is a plain push button and must not be announced as something that can be
  // switched on or off.
  EXPECT_FALSE(save->state().checkable);
  EXPECT_FALSE(save->state().checked);
  // Qt lists the press once for the role and once for the handler: one action all the same.
  QStringList actions = save->actionInterface()->actionNames();
  actions.removeDuplicates();
  EXPECT_EQ(actions, QStringList{QAccessibleActionInterface::pressAction()});

  // Without rows the notice stands where their elements were; the error line and the footer keep
  // their places.
  window().set_display_override_rows({});
  std::vector<Exposed> empty{{QAccessible::Button, "Back to mapping group"},
                             {QAccessible::StaticText, "Displays"},
                             {QAccessible::StaticText, "No displays"},
                             {QAccessible::StaticText, "No connected screens"},
                             {QAccessible::Button, "Read display EDID again"},
                             {QAccessible::Button, "Save display settings"}};
  EXPECT_EQ(exposed_below(QAccessible::queryAccessibleInterface(&window().window())), empty);
}

}  // namespace
}  // namespace vorn::quick_access
