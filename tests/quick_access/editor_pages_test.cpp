// The two editor pages through the real root and the facade: their links with the root, the
// order of their callbacks, their keys and buttons, their summary forms, layout, drop-down lists
// and what assistive technology sees.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "quick-access/color_scheme.h"
#include "quick_access/page_fixture.h"
#include "quick_access/printers.h"

namespace vorn::quick_access {
namespace {

using Scheme = quick_access_qml::ColorScheme::Scheme;

// Common base of the tests below, plain and parameterised. It keeps no data of its own; its
// helpers turn an element name into an item, a key press or a checked accessible interface, so a
// test names elements as strings and works on whichever page was opened last.
class EditorPage : public PageFixture {
 protected:
  // Opens the page and passes the object name that goes with it. Just ManualReference is told
  // apart: another enum value would be paired with StreamScreenPage, so a third editor page needs
  // its own branch here.
  void open(QuickAccessPage which) {
    open_page(which, which == QuickAccessPage::ManualReference ? "ManualReferencePage"
                                                               : "StreamScreenPage");
  }
  // The stock text field that takes the keys of a field: the inner one of a suggestion field.
  QQuickItem* input_of(const char* field) {
    // A suggestion field wraps its editor in an inner item, while a plain field is the editor
    // itself. When there is no inner text_field the lookup gives null and the field itself is
    // returned, so callers need not know which kind they have.
    QQuickItem* inner = in(field, "text_field");
    return inner ? inner : find(field);
  }
  // The click comes first because the key goes to whatever has the focus. One key is sent, so the
  // field's full text equals the digit only if the field was empty before.
  void type_into(const char* field, Qt::Key digit) {
    click(input_of(field));
    key(digit);
  }
  QString text_of(QQuickItem* item) { return item->property("text").toString(); }
  // The item's accessible interface, after checking its role and label.
  static QAccessibleInterface* exposed(QQuickItem* item, QAccessible::Role role,
                                       const QString& label, const char* what) {
    QAccessibleInterface* a11y = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    EXPECT_NE(a11y, nullptr) << what;
    if (!a11y) return nullptr;
    EXPECT_EQ(a11y->role(), role) << what;
    EXPECT_EQ(a11y->text(QAccessible::Name), label) << what;
    return a11y;
  }
};

// One edit of a page and the root property and callback it must reach.
struct LinkCase {
  // Members are filled by position in the case list below, so their order matters there.
  QuickAccessPage page;
  const char* element;
  Qt::Key key;  // a digit for a field, Down for a drop-down
  // Reads the root property as a string, so that text fields and numeric drop-down indexes can be
  // compared with the same expected type.
  std::function<std::string(QuickAccessWindow&)> linked;
  std::string expected;
  // Registers a function on the callback that belongs to the page, which lets the test body stay
  // the same for both pages.
  std::function<void(QuickAccessWindow&, std::function<void()>)> on_callback;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case, so it
// has to stay in the same namespace as LinkCase.
void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << static_cast<int>(c.page) << " " << c.element;
}

// Wraps a member registration in a plain callable, so a case can carry it as a value in
// LinkCase::on_callback. The wrapper on_stream does the same for the other page.
auto on_preset = [](QuickAccessWindow& w, std::function<void()> f) {
  w.on_manual_preset_changed(std::move(f));
};
auto on_stream = [](QuickAccessWindow& w, std::function<void()> f) {
  w.on_stream_screen_changed(std::move(f));
};
constexpr auto kManual = QuickAccessPage::ManualReference;
constexpr auto kStream = QuickAccessPage::StreamScreen;

class Links : public EditorPage, public testing::WithParamInterface<LinkCase> {};

// Order and count are checked by one comparison: the callback reads the root at the moment it
// runs. A late root write would record the old value, a second call would add a second entry, and
// no call would leave the list empty.
TEST_P(Links, AnEditIsInTheRootBeforeTheCallbackRunsOnce) {
  const LinkCase& c = GetParam();
  // These stream fields start with values (3840, 2160 and 60 show up as such in other tests).
  // Without clearing them a typed 7 would join the old digits and the expected text would not be
  // the single digit.
  window().set_stream_width_text("");
  window().set_stream_height_text("");
  window().set_stream_refresh_text("");
  open(c.page);
  std::vector<std::string> seen;
  // Registered after the page is open, so whatever happens while it opens is not recorded. The
  // lambda refers to locals of this test and reads the property anew in each call.
  c.on_callback(window(), [&] { seen.push_back(c.linked(window())); });
  if (c.key == Qt::Key_Down) {
    // The click is how the drop-down gets the focus, and it also opens the list. The list has to
    // be closed again so that Down steps the closed drop-down by one choice instead of moving
    // inside the list.
    click(in(c.element, "frame"));
    key(Qt::Key_Escape);  // the list closes; the focus stays on the drop-down
    key(Qt::Key_Down);
  } else {
    type_into(c.element, c.key);
  }
  EXPECT_EQ(seen, std::vector<std::string>{c.expected});
}

// An expected index is the starting index plus one Down. The manual aspect goes from 0 to 1, but
// the stream aspect rests on 16:10, index 1, and so goes to 2. A changed default in the root
// changes these numbers too.
INSTANTIATE_TEST_SUITE_P(
    EditorPages, Links,
    testing::Values(
        LinkCase{kManual, "width_field", Qt::Key_7,
                 [](auto& w) { return w.get_manual_width_text(); }, "7", on_preset},
        LinkCase{kManual, "height_field", Qt::Key_4,
                 [](auto& w) { return w.get_manual_height_text(); }, "4", on_preset},
        LinkCase{kManual, "diagonal_field", Qt::Key_2,
                 [](auto& w) { return w.get_manual_diagonal_text(); }, "2", on_preset},
        LinkCase{kManual, "aspect_dropdown", Qt::Key_Down,
                 [](auto& w) { return std::to_string(w.get_manual_aspect_index()); }, "1",
                 on_preset},
        LinkCase{kManual, "orientation_dropdown", Qt::Key_Down,
                 [](auto& w) { return std::to_string(w.get_manual_orientation_index()); }, "1",
                 on_preset},
        LinkCase{kStream, "width_field", Qt::Key_7,
                 [](auto& w) { return w.get_stream_width_text(); }, "7", on_stream},
        LinkCase{kStream, "height_field", Qt::Key_4,
                 [](auto& w) { return w.get_stream_height_text(); }, "4", on_stream},
        LinkCase{kStream, "diagonal_field", Qt::Key_2,
                 [](auto& w) { return w.get_stream_diagonal_text(); }, "2", on_stream},
        LinkCase{kStream, "refresh_field", Qt::Key_9,
                 [](auto& w) { return w.get_stream_refresh_text(); }, "9", on_stream},
        LinkCase{kStream, "aspect_dropdown", Qt::Key_Down,
                 [](auto& w) { return std::to_string(w.get_stream_aspect_index()); }, "2",
                 on_stream},
        LinkCase{kStream, "orientation_dropdown", Qt::Key_Down,
                 [](auto& w) { return std::to_string(w.get_stream_orientation_index()); }, "1",
                 on_stream}));

// Checks the direction from root to page, both for values written before the page opens and for
// values written while it is shown. The callbacks stand for user edits, so a write from the root
// must not come back through them.
TEST_F(EditorPage, RootWritesShowOnThePageAndInvokeNothing) {
  // One counter serves the three change callbacks. They are registered before the first write, so
  // an echo from any write or from opening either page would make the final check for zero fail.
  int calls = 0;
  window().on_manual_preset_changed([&] { ++calls; });
  window().on_sizing_changed([&] { ++calls; });
  window().on_stream_screen_changed([&] { ++calls; });
  window().set_manual_width_text("1920");
  window().set_manual_orientation_index(2);
  window().set_sizing_choice_index(1);
  open(kManual);
  EXPECT_EQ(text_of(input_of("width_field")), "1920");
  EXPECT_EQ(text_of(in("orientation_dropdown", "face_text")), "Portrait (clockwise)");
  EXPECT_EQ(text_of(in("strategy_dropdown", "face_text")), "Rounded");
  // The page is already open here, so these writes test the live link and not just the starting
  // values.
  window().set_manual_width_text("2560");
  window().set_manual_diagonal_text("27");
  // Index 3 lies past the last strategy. The face must then go blank, not keep "Rounded" or fall
  // back to a neighbouring choice.
  window().set_sizing_choice_index(3);
  EXPECT_EQ(text_of(input_of("width_field")), "2560");
  EXPECT_EQ(text_of(find("diagonal_field")), "27");
  EXPECT_EQ(text_of(in("strategy_dropdown", "face_text")), "") << "outside the model";
  open(kStream);
  // The width, refresh rate and ratio checked here were not written by this test; they are the
  // values the root starts with.
  EXPECT_EQ(text_of(input_of("width_field")), "3840");
  EXPECT_EQ(text_of(find("refresh_field")), "60");
  EXPECT_EQ(text_of(in("aspect_dropdown", "face_text")), "16:10");
  window().set_stream_refresh_text("144");
  window().set_stream_orientation_index(3);
  EXPECT_EQ(text_of(find("refresh_field")), "144");
  EXPECT_EQ(text_of(in("orientation_dropdown", "face_text")), "Portrait (counter-clockwise)");
  EXPECT_EQ(calls, 0);
}

// Each entry holds the callback's name and the sizing index it saw. That proves two things at
// once: sizing runs before preset, and the new index 2 is already in the root when the first of
// them runs.
TEST_F(EditorPage, AStrategyChoiceInvokesSizingThenPreset) {
  open(kManual);
  std::vector<std::string> calls;
  window().on_sizing_changed(
      [&] { calls.push_back("sizing " + std::to_string(window().get_sizing_choice_index())); });
  window().on_manual_preset_changed(
      [&] { calls.push_back("preset " + std::to_string(window().get_sizing_choice_index())); });
  click(in("strategy_dropdown", "frame"));
  // The rows are looked up after the click because they belong to the open list. The assertion
  // stops the test here, before a null list would be searched for a row.
  QQuickItem* list = find("list_rows");
  ASSERT_NE(list, nullptr);
  click(find_in(list, "row_2"));
  EXPECT_EQ(calls, (std::vector<std::string>{"sizing 2", "preset 2"}));
  // Start from an empty record, so the next comparison covers the aspect choice alone. The entry
  // still ends in 2 because the sizing index is left as the strategy choice set it.
  calls.clear();
  click(in("aspect_dropdown", "frame"));
  click(find_in(find("list_rows"), "row_3"));
  EXPECT_EQ(calls, std::vector<std::string>{"preset 2"}) << "other choices only re-derive";
}

// The handler writes suggestions, summary and error inside the callback, as the UI layer does.
TEST_F(EditorPage, WhatTheHandlerWritesShowsWhenTheKeyIsHandled) {
  open(kManual);
  // Three edits are expected: "3" offers nothing, "38" offers 3840 with the completion "40", and
  // Tab accepts it, which makes the text 3840 and runs the handler a third time.
  int calls = 0;
  window().on_manual_preset_changed([&] {
    ++calls;
    const std::string text = window().get_manual_width_text();
    // The handler answers "38" alone with a suggestion and clears it for any other text. So
    // accepting 3840 also removes the offer that was just taken.
    const bool partial = text == "38";
    window().set_manual_width_suggestion(partial ? "3840" : "");
    window().set_manual_width_completion(partial ? "40" : "");
    window().set_geometry_title(partial ? "Enter display measurements" : "Check the values");
    window().set_geometry_error_text(
        text == "3840" ? "Reference height must be a positive whole number" : "");
  });
  type_into("width_field", Qt::Key_3);
  key(Qt::Key_8);
  QQuickItem* hint = in("width_field", "hint_text");
  ASSERT_NE(hint, nullptr);
  // The hint shows just the rest of the number, while the suggestion property holds the whole of
  // it. Typed "38" plus "40" reads as 3840.
  EXPECT_EQ(text_of(hint), "40");
  EXPECT_EQ(find("width_field")->property("suggestion").toString(), "3840");
  // A single Tab does two jobs here: it puts the suggestion into the field, and it moves the focus
  // to the next field.
  key(Qt::Key_Tab);
  EXPECT_EQ(window().get_manual_width_text(), "3840");
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(has_focus("height_field")) << "Tab moves on";
  EXPECT_EQ(text_of(find("summary_title")), "Check the values");
  EXPECT_EQ(text_of(find("summary_hint")), "Reference height must be a positive whole number");
  settle();  // the panel's height is a layout result
  // 84 is the height of the manual panel with an error, against 64 without one. The error was
  // written by the handler during the third call.
  EXPECT_EQ(find("summary_panel")->height(), 84);
  EXPECT_EQ(in("width_field", "hint"), nullptr) << "focus left, no hint";
}

// The counterpart of the test above: no suggestion has been offered, so Tab must leave the stored
// 2160 alone and must not report an edit.
TEST_F(EditorPage, TabWithoutASuggestionOnlyMovesTheFocus) {
  open(kStream);
  int calls = 0;
  window().on_stream_screen_changed([&] { ++calls; });
  click(input_of("height_field"));
  key(Qt::Key_Tab);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(window().get_stream_height_text(), "2160");
  EXPECT_TRUE(has_focus("diagonal_field"));
}

// Every callback of both pages, counted by name.
class Calls {
 public:
  // The handlers capture this object, so it has to stay alive and at the same address while the
  // window can still invoke them. Tests create it after opening the page, which keeps calls made
  // during opening out of the record.
  explicit Calls(QuickAccessWindow& w) {
    w.on_close_manual_reference([this] { names_.push_back("close_manual_reference"); });
    w.on_manual_preset_changed([this] { names_.push_back("manual_preset_changed"); });
    w.on_save_manual_reference([this] { names_.push_back("save_manual_reference"); });
    w.on_sizing_changed([this] { names_.push_back("sizing_changed"); });
    w.on_close_stream_screen([this] { names_.push_back("close_stream_screen"); });
    w.on_save_stream_screen([this] { names_.push_back("save_stream_screen"); });
    w.on_stream_screen_changed([this] { names_.push_back("stream_screen_changed"); });
  }
  // Hands over the recorded names and leaves the record empty, so each check sees just the calls
  // since the previous one. The names come in the order in which the callbacks ran.
  std::vector<std::string> take() { return std::exchange(names_, {}); }

 private:
  std::vector<std::string> names_;
};

TEST_F(EditorPage, ReturnInAFieldOrOnADropDownInvokesNothingAndEscapeCloses) {
  for (const auto page : {kManual, kStream}) {
    open(page);
    Calls calls(window());
    // The handlers do no more than record a name, so the page stays open after a close request and
    // the test can go on to try the next element.
    const char* const close = page == kManual ? "close_manual_reference" : "close_stream_screen";
    for (const char* element : {"width_field", "diagonal_field"}) {
      click(input_of(element));
      key(Qt::Key_Return);
      EXPECT_EQ(calls.take(), std::vector<std::string>{}) << element;
    }
    // The click opens the list, which is why the first Return closes it and the second opens it
    // again. Closing it this way leaves the choice as it was, so no change callback is expected.
    click(in("aspect_dropdown", "frame"));
    key(Qt::Key_Return);  // closes the list
    key(Qt::Key_Return);  // opens it again
    EXPECT_TRUE(find("aspect_dropdown")->property("open").toBool());
    // With the list open, Escape is used up by the list and must not reach the page as a close
    // request. Once the list is closed, the next Escape does close the page, even with Shift held.
    key(Qt::Key_Escape);  // the list takes it
    EXPECT_EQ(calls.take(), std::vector<std::string>{});
    key(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(calls.take(), std::vector<std::string>{close}) << "from the drop-down";
    click(input_of("height_field"));
    key(Qt::Key_Escape);
    EXPECT_EQ(calls.take(), std::vector<std::string>{close}) << "from a field";
  }
}

// Four ways are tried: a click, Return, Space and the accessible press action. They are counted
// together, so the result must be four equal names; a click that fired twice would show up as a
// fifth.
TEST_F(EditorPage, EveryPathOfTheBackButtonCloses) {
  for (const auto page : {kManual, kStream}) {
    const std::string close = page == kManual ? "close_manual_reference" : "close_stream_screen";
    open(page);
    Calls calls(window());
    click(find("back_button"));
    // The two key presses below depend on this focus, since they are sent without naming an item.
    EXPECT_TRUE(has_focus("back_button")) << "a click focuses first";
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    // The accessible interface is taken from the inner body, not from back_button, because the
    // role and label sit there.
    QAccessibleInterface* body = QAccessible::queryAccessibleInterface(find("back_button_body"));
    ASSERT_NE(body, nullptr);
    body->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls.take(), std::vector<std::string>(4, close));
  }
}

struct SaveCase {
  QuickAccessPage page;
  // These two flags decide the manual page's button. The stream cases set them to values that
  // would disable the manual button, or enable it, to show that the stream page does not heed
  // them.
  bool geometry_ready, config_load_failed;
  // Decides the stream page's button by being empty or not; the content does not matter, so a
  // single space already disables it.
  std::string stream_error;
  bool enabled;
};

// The error is put in quotes so that an empty text and a single space can be told apart in the
// output.
void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << static_cast<int>(c.page) << " ready " << c.geometry_ready << " config failed "
       << c.config_load_failed << " error \"" << c.stream_error << "\"";
}

class SaveButton : public EditorPage, public testing::WithParamInterface<SaveCase> {};

// The state is set before the page opens. The click is made in either state, so the enabled
// property and the real effect are checked separately: a button that looks disabled but still
// saves would fail.
TEST_P(SaveButton, IsEnabledExactlyByItsRuleAndADisabledClickInvokesNothing) {
  const SaveCase& c = GetParam();
  window().set_geometry_ready(c.geometry_ready);
  window().set_config_load_failed(c.config_load_failed);
  window().set_stream_error_text(c.stream_error);
  // The manual page's rule ignores the error text.
  window().set_geometry_error_text("Reference width must be a positive whole number");
  open(c.page);
  Calls calls(window());
  QQuickItem* save = find("save_button");
  EXPECT_EQ(save->isEnabled(), c.enabled);
  click(save);
  const std::string name = c.page == kManual ? "save_manual_reference" : "save_stream_screen";
  EXPECT_EQ(calls.take(), c.enabled ? std::vector<std::string>{name} : std::vector<std::string>{});
}

// The manual cases cover the four combinations of the two flags, and just ready without a failed
// load enables the button. The first stream case has both flags against it but no error, and is
// enabled.
INSTANTIATE_TEST_SUITE_P(EditorPages, SaveButton,
                         testing::Values(SaveCase{kManual, true, false, "", true},
                                         SaveCase{kManual, false, false, "", false},
                                         SaveCase{kManual, true, true, "", false},
                                         SaveCase{kManual, false, true, "", false},
                                         SaveCase{kStream, false, true, "", true},
                                         SaveCase{kStream, true, false, " ", false},
                                         SaveCase{kStream, true, false, "Refresh rate is too large",
                                                  false}));

// The page is opened once and the choice is changed while it is shown, so the button's text and
// its accessible label must both follow the root without reopening.
TEST_F(EditorPage, TheManualSaveButtonFollowsTheStreamOnlyChoice) {
  window().set_stream_only_selected(true);
  open(kManual);
  QQuickItem* save = find("save_button");
  EXPECT_EQ(text_of(save), "Save reference");
  EXPECT_EQ(save->property("accessible_label").toString(),
            "Save manual streaming reference display");
  window().set_stream_only_selected(false);
  EXPECT_EQ(text_of(save), "Save plan");
  EXPECT_EQ(save->property("accessible_label").toString(), "Save planned virtual display geometry");
}

struct SummaryCase {
  QuickAccessPage page;
  bool error;
  Scheme scheme;
  // The fill is the panel's background; the ink is shared by the title and the detail line.
  QColor fill, ink;
};

void PrintTo(const SummaryCase& c, std::ostream* out) {
  *out << static_cast<int>(c.page) << (c.error ? " error" : " summary") << " scheme "
       << static_cast<int>(c.scheme);
}

class SummaryForms : public EditorPage, public testing::WithParamInterface<SummaryCase> {};

// The pages treat an error differently. The manual page keeps its own title and swaps the hint for
// the error, growing from 64 to 84. The stream page replaces both title and detail, showing "Check
// the values", and stays at 76.
TEST_P(SummaryForms, ShowTheirTextsInTheirColours) {
  const SummaryCase& c = GetParam();
  window().color_scheme().set_scheme(c.scheme);
  const bool manual = c.page == kManual;
  // The texts of both pages are set whichever one is opened. A panel bound to the other page's
  // properties would therefore show a wrong but visible text, and the comparison would catch it.
  window().set_geometry_title("3840 × 2160");
  window().set_geometry_hint("Scale 1.00× × 1.00×");
  window().set_geometry_error_text(c.error ? "Reference diagonal must be a number in inches" : "");
  window().set_stream_summary_title("3840 × 2160 at 60 Hz");
  window().set_stream_summary_detail("60 Hz, landscape");
  window().set_stream_error_text(c.error ? "Refresh rate must be a positive number" : "");
  open(c.page);
  QQuickItem* panel = find("summary_panel");
  QQuickItem* title = find("summary_title");
  QQuickItem* detail = find(manual ? "summary_hint" : "summary_detail");
  EXPECT_EQ(panel->property("color").value<QColor>(), c.fill);
  EXPECT_EQ(title->property("color").value<QColor>(), c.ink);
  EXPECT_EQ(detail->property("color").value<QColor>(), c.ink);
  EXPECT_EQ(panel->height(), manual ? (c.error ? 84 : 64) : 76);
  const char* expected_title = manual    ? "3840 × 2160"
                               : c.error ? "Check the values"
                                         : "3840 × 2160 at 60 Hz";
  const char* expected_detail =
      manual ? (c.error ? "Reference diagonal must be a number in inches" : "Scale 1.00× × 1.00×")
             : (c.error ? "Refresh rate must be a positive number" : "60 Hz, landscape");
  EXPECT_EQ(text_of(title), QString::fromUtf8(expected_title));
  EXPECT_EQ(text_of(detail), QString::fromUtf8(expected_detail));
  // The accessible labels follow the shown texts.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(detail)->text(QAccessible::Name),
            QString::fromUtf8(expected_detail));
}

// Each pair is a fill and the ink drawn on it. Some values recur on purpose of the pairs being
// swapped between schemes: 234, 221, 255 is the light fill and the dark ink, and 255, 218, 214
// does the same for errors.
const QColor kPrimaryLight(234, 221, 255), kOnPrimaryLight(33, 0, 93);
const QColor kPrimaryDark(79, 55, 139), kOnPrimaryDark(234, 221, 255);
const QColor kErrorLight(255, 218, 214), kOnErrorLight(65, 0, 2);
const QColor kErrorDark(147, 0, 10), kOnErrorDark(255, 218, 214);

// One case uses NotReported and expects the light colours, which fixes what is shown when no
// scheme is known.
INSTANTIATE_TEST_SUITE_P(
    EditorPages, SummaryForms,
    testing::Values(SummaryCase{kManual, false, Scheme::Light, kPrimaryLight, kOnPrimaryLight},
                    SummaryCase{kManual, false, Scheme::Dark, kPrimaryDark, kOnPrimaryDark},
                    SummaryCase{kManual, true, Scheme::Light, kErrorLight, kOnErrorLight},
                    SummaryCase{kManual, true, Scheme::Dark, kErrorDark, kOnErrorDark},
                    SummaryCase{kStream, false, Scheme::NotReported, kPrimaryLight,
                                kOnPrimaryLight},
                    SummaryCase{kStream, false, Scheme::Dark, kPrimaryDark, kOnPrimaryDark},
                    SummaryCase{kStream, true, Scheme::Light, kErrorLight, kOnErrorLight},
                    SummaryCase{kStream, true, Scheme::Dark, kErrorDark, kOnErrorDark}));

TEST_F(EditorPage, EveryRectangleOfTheManualPageWithAndWithoutAnError) {
  open(kManual);
  // The error is switched on while the page is open, so the second pass also proves that the
  // layout moves to its new form without reopening.
  for (const bool error : {false, true}) {
    window().set_geometry_error_text(error ? "Choose a supported aspect ratio" : "");
    settle();
    // The panel's lower edge stays at 472 (408 + 64 or 388 + 84), so an error makes it grow
    // upwards by 20. The scroll area gives up those 20 and still ends 8 above the panel: 72 + 328
    // = 400, or 72 + 308 = 380.
    const double scroll_height = error ? 308 : 328;
    // Rectangles are x, y, width, height in page coordinates. The scroll area keeps 12 at its
    // right and lower edges outside the flickable, giving 352 - 12 = 340. Inside the card, two
    // columns of 154 and a gap of 8 fill the 316 between its margins.
    const std::vector<std::tuple<const char*, QRectF>> expected{
        {"page_background", {0, 0, 384, 544}},
        {"header", {16, 16, 352, 48}},
        {"back_button", {16, 16, 80, 48}},
        {"page_title", {104, 16, 264, 48}},
        {"content_scroll", {16, 72, 352, scroll_height}},
        {"content_flickable", {16, 72, 340, scroll_height - 12}},
        {"reference_card", {16, 72, 340, 200}},
        {"card_title", {28, 84, 316, 20}},
        {"size_row", {28, 108, 316, 48}},
        {"width_field", {28, 108, 154, 48}},
        {"height_field", {190, 108, 154, 48}},
        {"diagonal_aspect_row", {28, 160, 316, 48}},
        {"diagonal_field", {28, 160, 154, 48}},
        {"aspect_dropdown", {190, 160, 154, 48}},
        {"orientation_strategy_row", {28, 212, 316, 48}},
        {"orientation_dropdown", {28, 212, 154, 48}},
        {"strategy_dropdown", {190, 212, 154, 48}},
        {"summary_panel", {16, error ? 388.0 : 408.0, 352, error ? 84.0 : 64.0}},
        {"save_button", {16, 480, 352, 48}},
    };
    for (const auto& [name, rect] : expected)
      EXPECT_EQ(rect_in_page(name), rect) << name << (error ? " with an error" : "");
    // The card is lower than the visible area: nothing scrolls and no bar shows.
    EXPECT_FALSE(find("vertical_scroll_bar")->isVisible());
    EXPECT_FALSE(find("horizontal_scroll_bar")->isVisible());
    // The minimum grows by the same 20 as the panel, so the room asked for the scrolling part does
    // not shrink when an error appears.
    EXPECT_EQ(page_->implicitHeight(), error ? 286 : 266) << "the reported minimum height";
    const QRectF title = rect_in_page("summary_title");
    const QRectF hint = rect_in_page("summary_hint");
    EXPECT_EQ(title.x(), 28);
    EXPECT_EQ(title.width(), 328);
    EXPECT_DOUBLE_EQ(hint.top(), title.bottom() + 2);
    // The two lines are centred as a block: the space above the title and below the hint may
    // differ by one unit at most, which leaves room for rounding of text heights.
    EXPECT_NEAR(title.top() - rect_in_page("summary_panel").top(),
                rect_in_page("summary_panel").bottom() - hint.bottom(), 1.0);
  }
}

TEST_F(EditorPage, EveryRectangleOfTheStreamPageWithAndWithoutAnError) {
  open(kStream);
  // The title's height depends on the font, so it is read from the page, rounded up and held to at
  // least 12. The rows are placed relative to it, which keeps the test independent of the
  // installed font.
  const double title_height = std::max(12.0, std::ceil(find("card_title")->implicitHeight()));
  const double h = title_height;
  for (const bool error : {false, true}) {
    window().set_stream_error_text(error ? "Refresh rate must be between 1 and 1000 Hz" : "");
    settle();
    // Rows follow at steps of 56, a height of 48 plus a gap of 8. With h = 16 they start at 108,
    // 164, 220 and 276, and the last ends at 324, inside the card that ends at 332. Unlike the
    // manual page, nothing here moves when an error appears.
    const std::vector<std::tuple<const char*, QRectF>> expected{
        {"page_background", {0, 0, 384, 544}},
        {"header", {16, 16, 352, 48}},
        {"back_button", {16, 16, 80, 48}},
        {"page_title", {104, 16, 264, 48}},
        {"mode_card", {16, 72, 352, 260}},
        {"card_title", {28, 84, 328, h}},
        {"size_row", {28, 72 + 20 + h, 328, 48}},
        {"width_field", {28, 72 + 20 + h, 160, 48}},
        {"height_field", {196, 72 + 20 + h, 160, 48}},
        {"diagonal_refresh_row", {28, 72 + 76 + h, 328, 48}},
        {"diagonal_field", {28, 72 + 76 + h, 160, 48}},
        {"refresh_field", {196, 72 + 76 + h, 160, 48}},
        {"aspect_row", {28, 72 + 132 + h, 328, 48}},
        {"aspect_label", {28, 72 + 132 + h, 132, 48}},
        {"aspect_dropdown", {176, 72 + 132 + h, 180, 48}},
        {"orientation_row", {28, 72 + 188 + h, 328, 48}},
        {"orientation_label", {28, 72 + 188 + h, 132, 48}},
        {"orientation_dropdown", {176, 72 + 188 + h, 180, 48}},
        {"summary_panel", {16, 340, 352, 76}},
        {"bottom_spacer", {16, 424, 352, 48}},
        {"save_button", {16, 480, 352, 48}},
    };
    for (const auto& [name, rect] : expected)
      EXPECT_EQ(rect_in_page(name), rect) << name << (error ? " with an error" : "");
    EXPECT_EQ(page_->implicitHeight(), 496) << "the reported minimum height";
    const QRectF title = rect_in_page("summary_title");
    const QRectF detail = rect_in_page("summary_detail");
    EXPECT_DOUBLE_EQ(detail.top(), title.bottom() + 3);
    // 340 and 416 are the panel's top and bottom from the table above, 340 + 76.
    EXPECT_NEAR(title.top() - 340, 416 - detail.bottom(), 1.0) << "centred while it fits";
  }
}

// Every drop-down of both pages: its list inside the window, above the drop-down where it fits.
TEST_F(EditorPage, EveryShownListLiesInsideTheWindowAndAboveWhereItFits) {
  const std::vector<std::tuple<QuickAccessPage, const char*>> drop_downs{
      {kManual, "aspect_dropdown"},
      {kManual, "orientation_dropdown"},
      {kManual, "strategy_dropdown"},
      {kStream, "aspect_dropdown"},
      {kStream, "orientation_dropdown"}};
  for (const auto& [page, name] : drop_downs) {
    open(page);
    QQuickItem* drop_down = find(name);
    click(in(name, "frame"));
    ASSERT_TRUE(drop_down->property("open").toBool()) << name;
    QQuickItem* panel = find("list_panel");
    ASSERT_NE(panel, nullptr) << name;
    // Both rectangles are mapped into the window's content item, so they can be compared with each
    // other and with the window's bounds wherever the list sits in the item tree.
    const QRectF list = rect_in(panel, window().window().contentItem());
    const QRectF frame = rect_in(drop_down, window().window().contentItem());
    EXPECT_TRUE(QRectF(0, 0, 384, 544).contains(list))
        << name << " " << testing::PrintToString(list);
    EXPECT_EQ(list.width(), frame.width());
    // The list goes above if it fits there with a gap of 4, else below. For a drop-down at 160 to
    // 208, a list of 100 ends at 156, while one of 160 would need -4 and so starts at 212. Where
    // neither side has room, just the width and the bounds are checked.
    if (frame.top() - list.height() - 4 >= 0) {
      EXPECT_EQ(list.bottom(), frame.top() - 4) << name << " above";
    } else if (frame.bottom() + 4 + list.height() <= 544) {
      EXPECT_EQ(list.top(), frame.bottom() + 4) << name << " below";
    }
    // Close the list before the next page is opened, so the next lookup of list_panel cannot meet
    // this one.
    key(Qt::Key_Escape);
  }
}

// The accessible elements each page names, with their roles and texts.
struct Exposed {
  const char* element;
  QAccessible::Role role;
  const char* name;
};

TEST_F(EditorPage, EveryTextPlaceholderAndAccessibleLabel) {
  using R = QAccessible::Role;
  // The width and height fields are left out because their label sits on the inner text field; the
  // test of the placeholders reaches them through input_of.
  const std::vector<std::tuple<QuickAccessPage, std::vector<Exposed>>> pages{
      {kManual,
       {{"back_button_body", R::Button, "Back to quick access"},
        {"page_title", R::StaticText, "Manual reference"},
        {"card_title", R::StaticText, "Reference display"},
        {"diagonal_field", R::EditableText, "Reference display diagonal in inches"},
        {"save_button", R::Button, "Save planned virtual display geometry"}}},
      {kStream,
       {{"back_button_body", R::Button, "Back to mapping group"},
        {"page_title", R::StaticText, "Streaming screen"},
        {"card_title", R::StaticText, "Screen mode"},
        {"diagonal_field", R::EditableText, "Streaming screen diagonal in inches"},
        {"refresh_field", R::EditableText, "Streaming screen refresh rate in hertz"},
        {"aspect_label", R::StaticText, "Screen ratio"},
        {"orientation_label", R::StaticText, "Direction"},
        {"save_button", R::Button, "Save stream-only screen mode"}}}};
  for (const auto& [page, elements] : pages) {
    open(page);
    // The returned interface is not used, so a missing one is reported and the loop goes on to the
    // remaining elements.
    for (const Exposed& e : elements)
      exposed(find(e.element), e.role, QString::fromUtf8(e.name), e.element);
    // The shown words are shorter than the accessible labels checked above: a screen reader hears
    // where Back leads, while the button itself just says "Back".
    EXPECT_EQ(text_of(find("back_label")), "Back");
    EXPECT_EQ(text_of(find("save_button")), page == kManual ? "Save plan" : "Save screen");
  }
}

// An input of a page: its accessible label and the text it shows when empty (a field's
// placeholder) or at rest (a drop-down's face).
struct InputTexts {
  // Filled by position, with the shown text before the label. Both are strings, so swapping them
  // would still compile.
  QuickAccessPage page;
  const char* element;
  const char* text;
  const char* label;
};

TEST_F(EditorPage, FieldsCarryTheirPlaceholdersAndLabels) {
  const std::vector<InputTexts> fields{
      {kManual, "width_field", "Width px", "Reference display width in pixels"},
      {kManual, "height_field", "Height px", "Reference display height in pixels"},
      {kManual, "diagonal_field", "Diagonal in", "Reference display diagonal in inches"},
      {kStream, "width_field", "Width px", "Streaming screen width in pixels"},
      {kStream, "height_field", "Height px", "Streaming screen height in pixels"},
      {kStream, "diagonal_field", "Diagonal in", "Streaming screen diagonal in inches"},
      {kStream, "refresh_field", "Refresh Hz", "Streaming screen refresh rate in hertz"}};
  // The page is opened anew for each field, so the value set through one field's interface is
  // followed by a fresh start for the next. The placeholder is read as a property and can be
  // checked even while the field holds a value.
  for (const InputTexts& f : fields) {
    open(f.page);
    QQuickItem* input = input_of(f.element);
    EXPECT_EQ(input->property("placeholderText").toString(), f.text) << f.element;
    QAccessibleInterface* a11y = exposed(input, QAccessible::EditableText, f.label, f.element);
    ASSERT_NE(a11y, nullptr);
    // Set-value from assistive technology is an edit like typing.
    Calls calls(window());
    a11y->setText(QAccessible::Value, "5");
    // The exact comparison demands one change callback of the right page: none would mean the edit
    // was lost, two would mean it was reported twice.
    EXPECT_EQ(calls.take(), std::vector<std::string>{f.page == kManual ? "manual_preset_changed"
                                                                       : "stream_screen_changed"})
        << f.element;
  }
}

TEST_F(EditorPage, DropDownsAreComboBoxesWhosePressActionExpands) {
  const std::vector<InputTexts> combos{
      {kManual, "aspect_dropdown", "16:9", "Reference display physical aspect ratio"},
      {kManual, "orientation_dropdown", "Landscape", "Reference display orientation"},
      {kManual, "strategy_dropdown", "Physical", "Virtual display sizing strategy"},
      {kStream, "aspect_dropdown", "16:10", "Streaming screen physical aspect ratio"},
      {kStream, "orientation_dropdown", "Landscape", "Streaming screen orientation"}};
  for (const InputTexts& c : combos) {
    open(c.page);
    // The combo box role sits on the inner frame, so the interface is taken from there, while the
    // open state is read from the drop-down itself.
    QAccessibleInterface* a11y =
        exposed(in(c.element, "frame"), QAccessible::ComboBox, c.label, c.element);
    ASSERT_NE(a11y, nullptr);
    // The label names the control and the description carries the current choice, so a change of
    // the default choice in the root has to be matched in the table above.
    EXPECT_EQ(a11y->text(QAccessible::Description), c.text) << c.element;
    Calls calls(window());
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(find(c.element)->property("open").toBool()) << c.element;
    EXPECT_FALSE(has_focus(c.element)) << "expanding does not move the focus to the drop-down";
    // Expanding is not an edit: until a row is chosen, neither a change nor a close may be
    // reported.
    EXPECT_EQ(calls.take(), std::vector<std::string>{});
    key(Qt::Key_Escape);
  }
}

}  // namespace
}  // namespace vorn::quick_access
