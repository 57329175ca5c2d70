// The settings page through the real root and the facade: its layout, its links with the root,
// its keys, clicks and focus, and what assistive technology sees.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "quick_access/printers.h"
#include "quick_access/page_fixture.h"

namespace vorn::quick_access {
namespace {

// The order is the rows' order down the page, and tests index into it: 0 to 2 are the rendering
// card's rows, 3 is the login card's. EnabledRules::expect() and the Tab order test both depend on
// those positions.
const char* const kRows[] = {"high_performance_sampling_row", "full_frame_copy_row",
                             "static_refresh_row", "map_on_login_row"};

// Each test starts with the settings page open and laid out. Leaving the page destroys it, so
// page(), find() and checked() search the item tree again on each call; an item pointer must not
// be kept across a change of the active page.
class SettingsPageTest : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    // A fatal assertion in the base SetUp() returns from that function alone, so without this
    // check the lines below would go on to use a window that may not have been created.
    if (HasFatalFailure()) return;
    window().set_active_page(QuickAccessPage::Settings);
    ASSERT_NE(page(), nullptr);
    settle();
  }

  QQuickItem* page() { return find("SettingsPage"); }
  QRectF rect_in_page(QQuickItem* item) { return rect_in(item, page()); }
  // A point of the page's background that no card covers.
  void click_background() {
    // In the page's coordinates, (192, 510) falls in the filler in both layouts: the filler covers
    // y 440 to 528 without the badge and 476 to 528 with it. The click itself is in window
    // coordinates, so the helper relies on the two matching.
    QTest::mouseClick(&window().window(), Qt::LeftButton, {}, QPoint(192, 510));
  }
  // Reads the row's own property and not the root's, which lets a test see the two disagree. The
  // row has to exist, because the search result is dereferenced directly.
  bool checked(const char* row) { return find(row)->property("checked").toBool(); }
};

TEST_F(SettingsPageTest, EveryRectangleOfThePageWithAndWithoutTheBadge) {
  // The numbers follow from a 16 margin on a 384 wide page: 384 - 32 = 352. Three rows of 88 make
  // the 264 of the rendering card, which ends at 336; a gap of 8 puts the login card at 344. The
  // title column starts at 16 + 80 + 8 = 104 and runs to 368, so it is 264 wide.
  const std::vector<std::tuple<const char*, QRectF>> fixed{
      {"page_background", {0, 0, 384, 544}},
      {"header", {16, 16, 352, 48}},
      {"back_button", {16, 16, 80, 48}},
      {"back_button_body", {16, 16, 80, 48}},
      {"title_column", {104, 16, 264, 48}},
      {"rendering_card", {16, 72, 352, 264}},
      {"high_performance_sampling_row", {16, 72, 352, 88}},
      {"full_frame_copy_row", {16, 160, 352, 88}},
      {"static_refresh_row", {16, 248, 352, 88}},
      {"login_card", {16, 344, 352, 88}},
      {"map_on_login_row", {16, 344, 352, 88}},
  };
  // The second pass switches the same live page to read-only, so it also shows that the badge's
  // arrival moves none of the rectangles above it.
  for (const bool read_only : {false, true}) {
    window().set_mapping_running(read_only);
    settle();
    for (const auto& [name, expected] : fixed) {
      QQuickItem* item = find(name);
      ASSERT_NE(item, nullptr) << name;
      EXPECT_EQ(rect_in_page(item), expected) << name << (read_only ? " read-only" : "");
    }
    QQuickItem* badge = find("ReadOnlyBadge");
    EXPECT_EQ(badge != nullptr, read_only);
    // The badge is missing by design in the first pass, and a wrong presence is already reported
    // by the line above, so its rectangle is compared just when there is one.
    if (badge) {
      EXPECT_EQ(rect_in_page(badge), QRectF(16, 440, 352, 28));
    }
    // The filler takes what is left down to the bottom margin at 544 - 16 = 528. With the badge it
    // starts at 440 + 28 + 8 = 476 and keeps 52; without it, it starts at 440 and keeps 88.
    EXPECT_EQ(rect_in_page(find("filler")),
              read_only ? QRectF(16, 476, 352, 52) : QRectF(16, 440, 352, 88));
  }
}

TEST_F(SettingsPageTest, TitleAndSubtitleAreCentredAsAGroupInTheHeader) {
  const QRectF title = rect_in_page(in("title_column", "title"));
  const QRectF subtitle = rect_in_page(in("title_column", "subtitle"));
  EXPECT_EQ(title.x(), 104);
  EXPECT_EQ(title.width(), 264);
  EXPECT_EQ(subtitle.width(), 264);
  EXPECT_DOUBLE_EQ(subtitle.top(), title.bottom()) << "no spacing";
  // Text heights come from the font, so no fixed number is expected. The header spans y 16 to 64,
  // and the space above the title must equal the space below the subtitle to within one pixel.
  EXPECT_NEAR(title.top() - 16, 64 - subtitle.bottom(), 1.0);
  EXPECT_GT(title.height(), subtitle.height());
}

TEST_F(SettingsPageTest, ARowsPartsSitWhereTheRowPutsThemAndTheThumbMoves) {
  QQuickItem* row = find("full_frame_copy_row");
  // Maps the item's origin into the row and pairs it with the item's own width and height. A
  // change made through `scale` would therefore not show in the size, so the thumb's growth below
  // has to be a real change of width and height.
  auto in_row = [&](const char* name) {
    QQuickItem* item = find_in(row, QString::fromLatin1(name));
    const QPointF origin = item->mapToItem(row, QPointF(0, 0));
    return QRectF(origin, QSizeF(item->width(), item->height()));
  };
  // The row is 352 wide with 16 at each side, so a switch of 52 starts at 352 - 16 - 52 = 284, and
  // (88 - 32) / 2 = 28 centres it vertically. The text ends 16 before the switch: 284 - 16 - 16 =
  // 252.
  EXPECT_EQ(in_row("text_column"), QRectF(16, 0, 252, 88));
  EXPECT_EQ(in_row("switch"), QRectF(284, 28, 52, 32));
  EXPECT_EQ(in_row("track"), QRectF(284, 28, 52, 32));
  // Off, the thumb of 16 sits 8 in from the track's left, top and bottom edges: 8 + 16 + 8 = 32,
  // the track's height.
  EXPECT_EQ(in_row("thumb"), QRectF(284 + 8, 28 + 8, 16, 16));
  const QRectF title = in_row("title");
  const QRectF description = in_row("description");
  EXPECT_EQ(title.x(), 16);
  EXPECT_EQ(title.width(), 252);
  EXPECT_DOUBLE_EQ(description.top(), title.bottom() + 4);
  EXPECT_NEAR(title.top(), 88 - description.bottom(), 1.0);

  // From the host's side: the thumb grows and moves over 100 ms, and nothing is invoked.
  int toggles = 0;
  window().on_rendering_changed([&] { ++toggles; });
  window().set_full_frame_copy_on(true);
  // On, the thumb of 24 starts 24 into the track and ends at 48, 4 short of the right edge, with 4
  // above and below. Polling for the final rectangle is needed because a direct comparison would
  // catch the animation part of the way.
  EXPECT_TRUE(QTest::qWaitFor([&] { return in_row("thumb") == QRectF(284 + 24, 28 + 4, 24, 24); }))
      << testing::PrintToString(in_row("thumb"));
  EXPECT_EQ(toggles, 0);
}

// The first four fields are the inputs written to the root, and the last two are the expected
// enabled states of the rendering rows and of the login row.
struct EnabledCase {
  bool mapping_running, mapping_busy, stream_only_selected, profile_operation_pending;
  bool rendering_enabled, login_enabled;
};

void PrintTo(const EnabledCase& c, std::ostream* out) {
  *out << "running " << c.mapping_running << ", busy " << c.mapping_busy << ", stream-only "
       << c.stream_only_selected << ", profile operation " << c.profile_operation_pending;
}

class EnabledRules : public SettingsPageTest, public testing::WithParamInterface<EnabledCase> {
 protected:
  // Writes all four inputs each time, so nothing of an earlier combination lingers when a test
  // applies a second one.
  void apply(const EnabledCase& c) {
    window().set_mapping_running(c.mapping_running);
    window().set_mapping_busy(c.mapping_busy);
    window().set_stream_only_selected(c.stream_only_selected);
    window().set_profile_operation_pending(c.profile_operation_pending);
    settle();
  }
  void expect(bool rendering, bool login) {
    for (const char* row : {kRows[0], kRows[1], kRows[2]})
      EXPECT_EQ(find(row)->isEnabled(), rendering) << row;
    EXPECT_EQ(find(kRows[3])->isEnabled(), login);
    // The badge goes with the rendering rows alone: a pending profile operation disables the login
    // row and yet shows no badge.
    EXPECT_EQ(find("ReadOnlyBadge") != nullptr, !rendering);
    // A dimmed row draws its title, description and switch at 0.38.
    for (const char* row : kRows) {
      // The expected opacity is taken from the row's actual state, so a row that is wrongly
      // enabled fails the checks above and does not add opacity failures as well.
      const double opacity = find(row)->isEnabled() ? 1.0 : 0.38;
      for (const char* part : {"title", "description", "switch"})
        EXPECT_DOUBLE_EQ(find_in(find(row), part)->opacity(), opacity) << row << " " << part;
    }
  }
};

// The inputs change while the page is shown, and change back.
TEST_P(EnabledRules, FollowTheRootLive) {
  const EnabledCase& c = GetParam();
  apply(c);
  expect(c.rendering_enabled, c.login_enabled);
  // Empty braces set every field to false, which clears all four inputs. A row that lost its link
  // to the root on the first change would stay disabled here.
  apply({});
  expect(true, true);
}

// Nothing set, then each input alone, then all together. The first three inputs each lock the
// rendering rows, the fourth locks the login row, and the last case shows that the two rules add
// up without disturbing each other.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EnabledRules,
    testing::Values(EnabledCase{false, false, false, false, true, true},
                    EnabledCase{true, false, false, false, false, true},
                    EnabledCase{false, true, false, false, false, true},
                    EnabledCase{false, false, true, false, false, true},
                    EnabledCase{false, false, false, true, true, false},
                    EnabledCase{true, true, true, true, false, false}));

TEST_F(SettingsPageTest, ARenderingToggleWritesTheRootBeforeTheCallbackOncePerToggle) {
  std::vector<bool> seen;
  // The handler reads the root at the moment it is called. If the row called back before writing,
  // the two clicks would record {false, true} in place of {true, false}.
  window().on_rendering_changed([&] { seen.push_back(window().get_full_frame_copy_on()); });
  click(find("full_frame_copy_row"));
  click(find("full_frame_copy_row"));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(window().get_full_frame_copy_on());
  // The link holds after the row's own writes: the UI layer's value still reaches the row.
  window().set_full_frame_copy_on(true);
  EXPECT_TRUE(checked("full_frame_copy_row"));
  // Still two entries after the setter call: a write from the host's side does not invoke the
  // callback.
  EXPECT_EQ(seen.size(), 2u);
  // Each row writes its own property.
  window().on_rendering_changed([&] {
    seen.push_back(window().get_high_performance_sampling_on());
    seen.push_back(window().get_static_refresh_on());
  });
  click(find("high_performance_sampling_row"));
  click(find("static_refresh_row"));
  // Two values remain from the first handler. Then each click appends a pair: sampling on and
  // refresh off gives true, false; after the second click both are on, true, true. A first handler
  // that was still installed would have added further entries.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, true}));
}

TEST_F(SettingsPageTest, MapOnLoginReportsTheNewStateAndThenKeepsItsOwn) {
  window().set_map_on_login(true);
  EXPECT_TRUE(checked("map_on_login_row")) << "it follows the root until its first toggle";
  std::vector<bool> seen;
  window().on_set_map_on_login([&](bool enabled) { seen.push_back(enabled); });
  click(find("map_on_login_row"));
  // The row stood at true, so the click turns it off, and the callback receives the state after
  // the toggle.
  EXPECT_EQ(seen, std::vector<bool>{false});
  // The store kept the old value (a failed save): the row shows its own state.
  window().set_map_on_login(false);
  // The root still holds true before these two writes, so writing true alone would change nothing.
  // Going through false makes both writes real changes, which a link that was still alive would
  // carry to the row.
  window().set_map_on_login(true);
  EXPECT_FALSE(checked("map_on_login_row"));
  EXPECT_TRUE(window().get_map_on_login()) << "the row does not write the root";
  // A new page follows the root again.
  window().set_active_page(QuickAccessPage::Mapping);
  // Leaving destroys the page and with it the row's own state, so the row built here takes its
  // value from the root, which is true.
  window().set_active_page(QuickAccessPage::Settings);
  EXPECT_TRUE(checked("map_on_login_row"));
}

TEST_F(SettingsPageTest, SpaceAndReturnToggleAFocusedRowAndKeepThePage) {
  int toggles = 0;
  window().on_rendering_changed([&] { ++toggles; });
  click(find("static_refresh_row"));
  ASSERT_TRUE(has_focus("static_refresh_row")) << "a click focuses the row first";
  key(Qt::Key_Space);
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  // The click above counts as the first toggle and the three keys as the others: on, off, on, off.
  // That is why the property ends up false.
  EXPECT_EQ(toggles, 4);
  EXPECT_FALSE(window().get_static_refresh_on());
  key(Qt::Key_A);
  EXPECT_EQ(toggles, 4);
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Settings);
}

TEST_F(SettingsPageTest, EscapeFromARowOrTheBackButtonClosesThePageWithoutACallback) {
  for (const char* owner : {"map_on_login_row", "back_button"}) {
    window().set_active_page(QuickAccessPage::Settings);
    int callbacks = 0;
    // The handlers capture a variable local to this pass, so they are installed again for each
    // owner; those of the earlier pass would refer to a counter that no longer exists.
    window().on_set_map_on_login([&](bool) { ++callbacks; });
    window().on_hide_window([&] { ++callbacks; });
    QQuickItem* focus_scope = find_in(find(owner), "focus_scope");
    // Focus is given directly because a click would have effects of its own: it would toggle the
    // row and count as a callback, or close the page before Escape is sent.
    focus_scope->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(has_focus(owner));
    key(Qt::Key_Escape);
    EXPECT_EQ(window().get_active_page(), QuickAccessPage::Mapping) << owner;
    EXPECT_EQ(callbacks, 0);
  }
}

TEST_F(SettingsPageTest, BackClosesThePageByClickAndAtTheKeyPress) {
  click(find("back_button"));
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Mapping);

  for (const Qt::Key activation : {Qt::Key_Return, Qt::Key_Space}) {
    window().set_active_page(QuickAccessPage::Settings);
    find_in(find("back_button"), "focus_scope")->forceActiveFocus(Qt::TabFocusReason);
    // Press and release are sent apart so that the page can be checked between them. The release
    // then reaches a window whose settings page is already gone, and it also keeps the key from
    // staying down for the next pass.
    QTest::keyPress(&window().window(), activation);
    EXPECT_EQ(window().get_active_page(), QuickAccessPage::Mapping) << activation;
    QTest::keyRelease(&window().window(), activation);
  }
}

TEST_F(SettingsPageTest, ADisabledRowTakesNoFocusClickOrAction) {
  window().set_mapping_busy(true);
  int toggles = 0;
  window().on_rendering_changed([&] { ++toggles; });
  QQuickItem* row = find("high_performance_sampling_row");
  click(row);
  EXPECT_FALSE(has_focus("high_performance_sampling_row"));
  EXPECT_FALSE(checked("high_performance_sampling_row")) << "after the click";
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(a11y, nullptr);
  // Tries whatever actions the disabled row still offers and checks after each one, since two
  // toggles would cancel out and go unnoticed at the end. With no actions offered the loop does
  // nothing.
  for (const QString& action : a11y->actionInterface()->actionNames()) {
    a11y->actionInterface()->doAction(action);
    EXPECT_FALSE(checked("high_performance_sampling_row")) << action.toStdString();
  }
  // Tab passes it by.
  find_in(find("back_button"), "focus_scope")->forceActiveFocus(Qt::TabFocusReason);
  key(Qt::Key_Tab);
  // Being busy disables the three rendering rows but not the login row, so one Tab from the back
  // button goes past all three.
  EXPECT_TRUE(has_focus("map_on_login_row"));
  EXPECT_FALSE(checked("high_performance_sampling_row"));
  EXPECT_EQ(toggles, 0);
  // Neither the click nor the passing focus may leave a highlight on the disabled row.
  EXPECT_DOUBLE_EQ(find_in(row, "state_layer")->opacity(), 0.0);
}

TEST_F(SettingsPageTest, TabVisitsThePageTheBackButtonAndTheRowsInOrder) {
  // Gives the Tab sequence a known start: focus is on the page itself, so the first Tab must land
  // on the back button.
  click_background();
  ASSERT_EQ(focused(), page()) << "a press on the background focuses the page";
  const char* const order[] = {"back_button", kRows[0], kRows[1], kRows[2], kRows[3]};
  for (const char* owner : order) {
    key(Qt::Key_Tab);
    EXPECT_TRUE(has_focus(owner)) << owner;
  }
  // The focused back button shows its state layer.
  find_in(find("back_button"), "focus_scope")->forceActiveFocus(Qt::TabFocusReason);
  QQuickItem* layer = find_in(find("back_button"), "state_layer");
  // Polls because the opacity may take some frames to arrive, and compares with a tolerance
  // because it is a floating-point value.
  EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(layer->opacity(), 0.12); }))
      << layer->opacity();
}

struct SubtitleCase {
  int active_group_index;
  const char* subtitle;
};

// Without a printer GoogleTest would show the struct as raw bytes; the index is enough to tell the
// cases apart.
void PrintTo(const SubtitleCase& c, std::ostream* out) { *out << c.active_group_index; }

class Subtitle : public SettingsPageTest, public testing::WithParamInterface<SubtitleCase> {};

TEST_P(Subtitle, NamesTheGroupByItsNumberSaturated) {
  window().set_active_group_index(GetParam().active_group_index);
  EXPECT_EQ(in("title_column", "subtitle")->property("text").toString(),
            QString::fromLatin1(GetParam().subtitle));
}

// The number shown is the index plus one: 0 gives 1, 15 gives 16 and -1 gives 0. INT_MAX has no
// int successor, so it stays at 2147483647 and must not wrap to a negative number.
INSTANTIATE_TEST_SUITE_P(Groups, Subtitle,
                         testing::Values(SubtitleCase{0, "Group 1"}, SubtitleCase{15, "Group 16"},
                                         SubtitleCase{INT_MAX, "Group 2147483647"},
                                         SubtitleCase{-1, "Group 0"}));

// Every accessible element under the window, in tree order.
struct Element {
  QAccessible::Role role;
  QString name, description;
  bool checkable, checked;
  // Compares every field, which lets the test below match a whole tree with a single vector
  // comparison.
  bool operator==(const Element&) const = default;
};

void PrintTo(const Element& e, std::ostream* out) {
  *out << e.role << " \"" << e.name.toStdString() << "\" \"" << e.description.toStdString()
       << "\" checkable " << e.checkable << " checked " << e.checked;
}

// Walks depth first and records an element before its descendants; the element passed in is not
// recorded itself. An invisible child is skipped together with everything beneath it.
void collect(QAccessibleInterface* a11y, std::vector<Element>& out) {
  for (int i = 0; i < a11y->childCount(); ++i) {
    QAccessibleInterface* child = a11y->child(i);
    if (!child || child->state().invisible) continue;
    // The state flags are integer bit-fields, and brace initialisation refuses to narrow them to
    // bool implicitly, hence the explicit conversions.
    out.push_back({child->role(), child->text(QAccessible::Name),
                   child->text(QAccessible::Description), bool(child->state().checkable),
                   bool(child->state().checked)});
    collect(child, out);
  }
}

TEST_F(SettingsPageTest, AssistiveTechnologySeesExactlyThePagesElements) {
  // Stream-only selection disables the rendering rows and brings up the badge, so the expected
  // list covers both: disabled rows stay in the tree, and "Read-only" comes last. Index 2 reads as
  // "Group 3".
  window().set_stream_only_selected(true);
  window().set_full_frame_copy_on(true);
  window().set_active_group_index(2);
  settle();
  std::vector<Element> seen;
  collect(QAccessible::queryAccessibleInterface(&window().window()), seen);
  using R = QAccessible::Role;
  // The whole list is compared, so an extra exposed item, such as a row's inner title appearing
  // beside its check box, fails as surely as a missing or reordered one.
  EXPECT_EQ(seen, (std::vector<Element>{
                      {R::Button, "Back to quick access", "", false, false},
                      {R::StaticText, "Settings", "", false, false},
                      {R::StaticText, "Group 3", "", false, false},
                      {R::CheckBox, "High-performance sampling", "Legacy filter", true, false},
                      {R::CheckBox, "Full-frame copy", "Copy the entire frame", true, true},
                      {R::CheckBox, "Static refresh", "Refresh unchanged frames", true, false},
                      {R::CheckBox, "Map on login", "Global setting", true, false},
                      {R::StaticText, "Read-only", "", false, false},
                  }));
}

TEST_F(SettingsPageTest, TheDefaultActionsToggleARowAndLeaveThroughBack) {
  int toggles = 0;
  window().on_rendering_changed([&] { ++toggles; });
  QQuickItem* row = find("full_frame_copy_row");
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(a11y, nullptr);
  // value(0) gives an empty string when the list is empty, where indexing would be out of range;
  // the checks that follow then fail in the ordinary way.
  const QString action = a11y->actionInterface()->actionNames().value(0);
  a11y->actionInterface()->doAction(action);
  EXPECT_TRUE(window().get_full_frame_copy_on());
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(a11y->state().checked);

  click_background();
  // The button's accessible element is looked up on its body, not on the outer item. The click
  // before it has moved focus to the page, so the press action has to work without focus on the
  // button.
  QAccessibleInterface* back = QAccessible::queryAccessibleInterface(find("back_button_body"));
  ASSERT_NE(back, nullptr);
  back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Mapping);
}

}  // namespace
}  // namespace vorn::quick_access
