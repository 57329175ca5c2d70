/*
 * Tests the mapping page from the outside in three steps, each fixture adding a way in. Callbacks
 * are first raised by name on the page object, then its children are clicked, typed at and pressed
 * through the accessibility interface, and finally the profile list and dialog are driven and the
 * whole accessible tree is compared. A recorder installed during set-up writes each callback into
 * callbacks_ as text such as "select_group(0)". Table rows share one window, so a row sets the
 * flags it depends on again and, where callbacks are compared, clears callbacks_ first.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quick_access/page_fixture.h"
#include "quick_access/printers.h"
#include "quick_access/quick_access_window.h"
#include "quick_access/window_fixture.h"

namespace vorn::quick_access {
namespace {

// The mapping page as the UI layer meets it: page requests arrive at the facade's handlers.
class MappingPage : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // A fatal failure in the base set-up returns from that function only, so without this check
    // the recorder would be installed on a window that may not exist.
    if (HasFatalFailure()) return;
    // Installing a handler replaces the one before it, so a test that adds its own afterwards no
    // longer finds that callback in callbacks_.
    record_every_callback();
  }

  QQuickItem* page() { return find("MappingPage"); }
};

struct Forwarded {
  // Used for the failure trace only, so it may carry an argument, as in "select_group 0".
  const char* name;
  std::function<bool(QObject*)> raised;  // the page raising its callback
  std::string reached;                   // what the facade's handler saw
};

// Packs a call for later, so that the table can be built before the page is looked up. The
// arguments are copied into the closure, but the callback name is kept as a pointer and has to be
// a literal. Texts are passed as QString because the deduced type must be the one the page's
// method declares.
template <class... Args>
std::function<bool(QObject*)> raise(const char* callback, Args... args) {
  return [=](QObject* page) {
    // QArgument holds a type name and a pointer to the captured value. The direct connection
    // finishes the call before those pointers could go stale.
    return QMetaObject::invokeMethod(page, callback, Qt::DirectConnection,
                                     QArgument<Args>(QMetaType::fromType<Args>().name(), args)...);
  };
}

TEST_F(MappingPage, EachCallbackReachesItsHandlerWithTheArgumentsUnchanged) {
  // The same text as `utf8` below, once as UTF-16 for the page and once as the bytes the handler
  // should get. The tags must come through as plain characters.
  const QString name = QString::fromUtf8("Reis\xC3\xA9 <b>1</b>");
  const std::string utf8 = "Reis\xC3\xA9 <b>1</b>";
  // Odd values are expected to pass as they are: select_group(-3) and step_group(0) show that no
  // range check happens on the way, and an empty profile name is recorded as "create_profile()".
  const std::vector<Forwarded> cases{
      {"activate_profile", raise("activate_profile", name), "activate_profile(" + utf8 + ")"},
      {"add_group", raise("add_group"), "add_group()"},
      {"create_profile", raise("create_profile", QString("")), "create_profile()"},
      {"delete_profile", raise("delete_profile", name), "delete_profile(" + utf8 + ")"},
      {"hide_window", raise("hide_window"), "hide_window()"},
      {"select_target", raise("select_target"), "select_target()"},
      {"open_diagnostics", raise("open_diagnostics"), "open_diagnostics()"},
      {"open_display_settings", raise("open_display_settings"), "open_display_settings()"},
      {"open_manual_reference", raise("open_manual_reference"), "open_manual_reference()"},
      {"open_profile_directory", raise("open_profile_directory"), "open_profile_directory()"},
      {"open_displays", raise("open_displays"), "open_displays()"},
      {"open_stream_screen", raise("open_stream_screen"), "open_stream_screen()"},
      {"open_sunshine_panel", raise("open_sunshine_panel"), "open_sunshine_panel()"},
      {"reference_changed", raise("reference_changed"), "reference_changed()"},
      {"rename_profile", raise("rename_profile", QString("default"), name),
       "rename_profile(default, " + utf8 + ")"},
      {"restart_mapping", raise("restart_mapping"), "restart_mapping()"},
      {"start_mapping", raise("start_mapping"), "start_mapping()"},
      {"stop_mapping", raise("stop_mapping"), "stop_mapping()"},
      {"sizing_changed", raise("sizing_changed"), "sizing_changed()"},
      {"select_group 0", raise("select_group", 0), "select_group(0)"},
      {"select_group -3", raise("select_group", -3), "select_group(-3)"},
      {"step_group -1", raise("step_group", -1), "step_group(-1)"},
      {"step_group 0", raise("step_group", 0), "step_group(0)"},
      {"step_group 1", raise("step_group", 1), "step_group(1)"},
  };
  for (const auto& forwarded : cases) {
    SCOPED_TRACE(forwarded.name);
    callbacks_.clear();
    // False when no method of the page matches the name and argument types, which would otherwise
    // look like a callback that was lost.
    ASSERT_TRUE(forwarded.raised(page()));
    // Comparing the whole list also catches a callback that arrives twice or sets off another one.
    EXPECT_EQ(callbacks_, std::vector<std::string>{forwarded.reached});
  }
}

TEST_F(MappingPage, OpenSettingsShowsTheSettingsPageWithoutAnyCallback) {
  ASSERT_TRUE(QMetaObject::invokeMethod(page(), "open_settings", Qt::DirectConnection));
  // The page switch happens inside the UI: the active page changes although no handler was told.
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Settings);
  EXPECT_NE(find("SettingsPage"), nullptr);
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
}

TEST_F(MappingPage, TheAddGroupDefaultActionAddsAGroupOnlyWhileAddingIsAllowed) {
  struct Case {
    const char* name;
    int group_count;
    int max_groups;
    bool running;
    bool busy;
    std::vector<std::string> reached;
  };
  // Each later row changes one condition of the first: 1 of 16 groups leaves room, 16 of 16 does
  // not, and running or busy blocks the button even with room left.
  const std::vector<Case> cases{
      {"room left", 1, 16, false, false, {"add_group()"}},
      {"at the limit", 16, 16, false, false, {}},
      {"running", 1, 16, true, false, {}},
      {"busy", 1, 16, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window().set_group_count(c.group_count);
    window().set_max_groups(c.max_groups);
    window().set_mapping_running(c.running);
    window().set_mapping_busy(c.busy);
    callbacks_.clear();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(find("add_group_button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QString("Add mapping group"));
    ASSERT_NE(button->actionInterface(), nullptr);
    // The action is called directly, whatever state the button is in, so the refusal has to come
    // from the button itself.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(callbacks_, c.reached);
  }
}

// The page's children on the shown window, as real keys, clicks and assistive technology meet
// them.
class MappingChildren : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    if (HasFatalFailure()) return;
    record_every_callback();
  }
  // Passes a missing item on as null, so that the caller's own assertion reports it.
  static QAccessibleInterface* a11y(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  // An element without an action interface counts as having no actions. The element itself must
  // not be null.
  static QStringList actions_of(QAccessibleInterface* element) {
    return element->actionInterface() ? element->actionInterface()->actionNames() : QStringList{};
  }
  // Sends the press without looking at the element's state, which is what lets the tests check
  // that a blocked element ignores it. A missing interface is a fatal failure, but it ends this
  // helper only.
  static void press(QAccessibleInterface* element) {
    ASSERT_NE(element->actionInterface(), nullptr);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
};

// The handler reads the index from inside the callback. If the index were written after the
// callback was raised, each entry would lag one step behind the key that caused it.
TEST_F(MappingChildren, ASelectTargetHandlerReadsTheIndexAlreadyChosen) {
  window().set_target_choice_details({"Screen A · 2560 × 1440", "Screen B · 1920 × 1080"});
  window().set_target_choice_labels({"Screen A", "Screen B"});
  std::vector<int> seen;
  // Takes the recorder's place for this callback, hence the separate `seen` list.
  window().on_select_target([&] { seen.push_back(window().get_target_choice_index()); });
  click(in("target_dropdown", "frame"));
  ASSERT_TRUE(find("target_dropdown")->property("open").toBool());
  // Closes the list without choosing, which is why `seen` has no entry for the click or for this
  // key. The arrow keys then act on the closed field: Down to 0, Down to 1, Up back to 0.
  key(Qt::Key_Escape);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Up);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 0}));
}

TEST_F(MappingChildren, AChoiceFieldExpandsForAssistiveTechnologyOnlyWhileUsable) {
  struct Case {
    const char* name;
    bool running;
    bool busy;
    std::vector<std::string> rows;
    bool opens;
  };
  // Only the first row may open. The others each take away one condition: a mapping that is not
  // running, one that is not busy, or a list with something in it.
  const std::vector<Case> cases{
      {"usable", false, false, {"Screen A"}, true},
      {"running", true, false, {"Screen A"}, false},
      {"busy", false, true, {"Screen A"}, false},
      {"no rows", false, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window().set_mapping_running(c.running);
    window().set_mapping_busy(c.busy);
    window().set_target_choice_details(c.rows);
    QAccessibleInterface* field = a11y(in("target_dropdown", "frame"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::ComboBox);
    EXPECT_EQ(field->text(QAccessible::Name), QString("Target screen"));
    press(field);
    EXPECT_EQ(find("target_dropdown")->property("open").toBool(), c.opens);
    // Closes the list again, since one left open would make the next, blocked row read as opened.
    if (c.opens) key(Qt::Key_Escape);
    // Opening and closing must not count as a choice.
    EXPECT_EQ(callbacks_, std::vector<std::string>{});
  }
}

TEST_F(MappingChildren, BannersArePressedByAssistiveTechnologyWithoutTakingTheFocus) {
  // Set once for both rows, so the two banners are present together and a press on one must not
  // reach the other's callback.
  window().set_mapping_error(true);
  window().set_notice_text("Manual restart failed");
  struct Case {
    const char* element;
    const char* label;
    std::string reached;
  };
  const std::vector<Case> cases{
      {"restart_banner", "Restart display mapping", "restart_mapping()"},
      {"error_banner", "Show error diagnostics", "open_diagnostics()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    callbacks_.clear();
    QAccessibleInterface* banner = a11y(find(c.element));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->role(), QAccessible::Button);
    EXPECT_EQ(banner->text(QAccessible::Name), QString(c.label));
    EXPECT_TRUE(actions_of(banner).contains(QAccessibleActionInterface::pressAction()));
    press(banner);
    EXPECT_EQ(callbacks_, std::vector<std::string>{c.reached});
    // A press through the accessibility interface is not a click, and the keyboard user's place on
    // the page must not move because of it.
    EXPECT_FALSE(has_focus(c.element));
  }
}

TEST_F(MappingChildren, ThePromptsDefaultActionActsOnlyWhileEnabled) {
  window().set_manual_reference_selected(true);
  // The same prompt is tried in both states, and its role and name have to stay the same; only the
  // effect of the press differs.
  for (const bool ready : {false, true}) {
    SCOPED_TRACE(ready ? "ready" : "not ready");
    window().set_reference_has_physical_size(ready);
    callbacks_.clear();
    QAccessibleInterface* prompt = a11y(find("manual_reference_prompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->role(), QAccessible::Button);
    EXPECT_EQ(prompt->text(QAccessible::Name), QString("Configure manual reference display"));
    press(prompt);
    EXPECT_EQ(callbacks_, ready ? std::vector<std::string>{"open_manual_reference()"}
                                : std::vector<std::string>{});
  }
}

// Plain touch areas with a button role: Qt lists a press action for the role, and pressing it
// reaches no handler, so the link and the cards act on clicks only.
TEST_F(MappingChildren, TheLinkAndTheCardsAreButtonsThatAssistiveTechnologyCannotPress) {
  window().set_group_count(2);
  // The three lists describe one card by position. The label takes the number "1" from here and
  // not the group index 0, giving "Open mapping group 1, 27″".
  window().set_group_card_numbers({"1"});
  window().set_group_card_names({"27\xE2\x80\xB3"});
  window().set_group_card_indices({0});
  struct Case {
    const char* outer;
    const char* element;
    const char* label;
  };
  const std::vector<Case> cases{
      {"DisplaySettingsLink", "touch_area", "Open Windows display settings"},
      {"GroupCard", "card_touch", "Open mapping group 1, 27\xE2\x80\xB3"},
      {"GroupCard", "remove_touch", "Remove mapping group 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QAccessibleInterface* button = a11y(in(c.outer, c.element));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(c.label));
    // Guarded because press() fails on an element without an action interface, while this test
    // accepts either case as long as nothing happens.
    if (button->actionInterface()) press(button);
    EXPECT_EQ(callbacks_, std::vector<std::string>{});
    // Checked besides callbacks_, because the page keeps a pending removal in a property that
    // raises no callback by itself.
    EXPECT_EQ(window().get_pending_remove_group(), -1);
  }
}

TEST_F(MappingChildren, TheBottomButtonsKeepTheirLabelsWhateverTheyShow) {
  struct Case {
    const char* name;
    bool stream_only;
    bool running;
    bool busy;
    bool ready;
    const char* element;
    const char* label;
    std::vector<std::string> reached;
  };
  // The toggle button is one element with two names, "Start mapping" while starting and the stop
  // label while running. The two host rows differ in `ready` alone, so the last one shows that
  // this flag is what lets the press through.
  const std::vector<Case> cases{
      {"starting", false, false, true, false, "MappingToggleButton", "Start mapping", {}},
      {"running",
       false,
       true,
       false,
       false,
       "MappingToggleButton",
       "Stop mapping and restore windows",
       {"stop_mapping()"}},
      {"stream only",
       true,
       true,
       false,
       false,
       "StopMappingButton",
       "Stop mapping and restore windows",
       {"stop_mapping()"}},
      {"host waiting",
       true,
       true,
       false,
       false,
       "SunshineInstanceRow",
       "Open this Sunshine instance's web configuration panel",
       {}},
      {"host ready",
       true,
       true,
       false,
       true,
       "SunshineInstanceRow",
       "Open this Sunshine instance's web configuration panel",
       {"open_sunshine_panel()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window().set_stream_only_selected(c.stream_only);
    window().set_mapping_running(c.running);
    window().set_mapping_busy(c.busy);
    window().set_sunshine_ready(c.ready);
    callbacks_.clear();
    QAccessibleInterface* button = a11y(find(c.element));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(c.label));
    press(button);
    EXPECT_EQ(callbacks_, c.reached);
  }
}

// An element of the page as assistive technology meets it. Qt 6.4 reports no disabled state for
// Qt Quick items, so `enabled` is the flag that enables the element for pointer and keys (a
// drop-down's `input_enabled`); its actions are listed once each (Qt names the press action of a
// button twice when the element also handles it). A drop-down carries its shown text as the
// description, Qt 6.4 giving a combo box item no value.
struct Element {
  QAccessible::Role role;
  QString name;
  bool enabled = true;
  QStringList actions = {};
  QString description = {};
  // Compares all five members, so an expected element has to list its actions in the order Qt
  // reports them.
  bool operator==(const Element&) const = default;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// Element. Printing each member lets a mismatch in a long tree be read from the failure message.
void PrintTo(const Element& e, std::ostream* out) {
  *out << e.role << " \"" << e.name.toStdString() << "\" " << (e.enabled ? "enabled" : "disabled")
       << " [" << e.actions.join(", ").toStdString() << "] \"" << e.description.toStdString()
       << "\"";
}

// Gives false for null, which is what the cast in elements_below yields for an accessible object
// that is not a Qt Quick item. For the rest, isEnabled() already takes disabled ancestors into
// account.
bool enabled_for_input(QQuickItem* item) {
  if (!item || !item->isEnabled()) return false;
  // Starts at the item itself and climbs, so the nearest enclosing drop-down decides. Its inner
  // frame can be enabled as an item while input_enabled is false.
  for (QQuickItem* outer = item; outer; outer = outer->parentItem())
    if (outer->objectName().endsWith("_dropdown")) return outer->property("input_enabled").toBool();
  return true;
}

// Flattens the tree depth first: an element comes before its descendants, and siblings keep their
// order. The starting element is left out, and nesting is not recorded, so a test sees the reading
// order but not the depth.
std::vector<Element> elements_below(QAccessibleInterface* a11y) {
  std::vector<Element> out;
  for (int i = 0; i < a11y->childCount(); ++i) {
    QAccessibleInterface* child = a11y->child(i);
    // Skipping an invisible element skips its whole subtree as well, because the recursion below
    // is never reached for it.
    if (!child || child->state().invisible) continue;
    QStringList actions =
        child->actionInterface() ? child->actionInterface()->actionNames() : QStringList{};
    actions.removeDuplicates();
    out.push_back({child->role(), child->text(QAccessible::Name),
                   enabled_for_input(qobject_cast<QQuickItem*>(child->object())), actions,
                   child->text(QAccessible::Description)});
    for (auto& deeper : elements_below(child)) out.push_back(std::move(deeper));
  }
  return out;
}

// The page and its profile overlays through the facade: real clicks and keys, the page's state
// written as its own handlers write it, and the accessible tree walked from the window.
class MappingProfiles : public MappingChildren {
 protected:
  QQuickItem* page() { return find("MappingPage"); }
  // setProperty returns false for a property the object does not declare, so a misspelt name fails
  // here and does not quietly create a dynamic property.
  void set_page(const char* name, const QVariant& value) {
    ASSERT_TRUE(page()->setProperty(name, value)) << name;
  }
  // An undeclared name gives an invalid QVariant, which reads as 0 or false. Names must therefore
  // match the page's exactly, or checks for a closed list or dialog would prove nothing.
  QVariant page_value(const char* name) { return page()->property(name); }
  // The target is written first, so it is in place when the action number opens the dialog. The
  // numbers are 1 create, 2 rename, 3 delete and 4 switch, and 0 means no dialog.
  void open_dialog(int action, const QString& target) {
    set_page("profile_action_target", target);
    set_page("profile_action", action);
    settle();
  }
  // Settles first, so that the walk sees the effect of properties written just before.
  std::vector<Element> walk() {
    settle();
    return elements_below(QAccessible::queryAccessibleInterface(&window().window()));
  }
};

const QString kPress = QAccessibleActionInterface::pressAction();

// Qt 6.4 lists a set-focus action for every text, whatever the text declares.
Element text(const char* name) {
  return {QAccessible::StaticText,
          QString::fromUtf8(name),
          true,
          {QAccessibleActionInterface::setFocusAction()}};
}
// A disabled button is expected to list its press action too; only the `enabled` flag tells the
// two apart.
Element button(const char* name, bool enabled = true) {
  return {QAccessible::Button, QString::fromUtf8(name), enabled, {kPress}};
}
// An empty `shown` stands for a drop-down that displays no choice.
Element combo(const char* name, bool enabled, const char* shown = "") {
  return {
      QAccessible::ComboBox, QString::fromUtf8(name), enabled, {kPress}, QString::fromUtf8(shown)};
}

// The page's fixed elements above the footer, for a stopped and a running mapping.
std::vector<Element> page_top(bool running, bool stream_only) {
  std::vector<Element> top{
      button("Add mapping group", false),
      text("VORN"),
      text("Display mapping"),
      text("Mapping frame rate unavailable"),
      text("Stopped"),
      text("Choose a target screen to begin"),
  };
  // A stream-only target swaps the resolution and driver texts for an endpoint, so the tree keeps
  // its length and the entries after it keep their places.
  if (stream_only) {
    top.push_back(text("LAN endpoint"));
    top.push_back(text("--"));
  } else {
    top.push_back(text("3840 \xC3\x97 2160"));
    top.push_back(text("Driver \xC2\xB7 240 Hz"));
  }
  // Running disables the configure button and the sizing field. The two display fields are
  // disabled in either state, as no choices have been supplied for them.
  for (const Element& e : std::vector<Element>{
           text("Target screen"),
           combo("Target screen", false),
           button(stream_only ? "Configure stream-only screen" : "Configure displays", !running),
           text("Shared reference"),
           text("Sizing"),
           combo("Shared reference display", false),
           combo("Virtual display sizing strategy", !running, "Physical"),
           button("Settings"),
           {QAccessible::ProgressBar, ""},
           text("Saved"),
           button("Configuration profiles, current default"),
       })
    top.push_back(e);
  return top;
}

TEST_F(MappingProfiles, TheAccessibleTreeHoldsExactlyThePagesElements) {
  struct Case {
    const char* name;
    bool running;
    bool stream_only;
    std::vector<Element> bottom;
  };
  // Only the footer is listed per row, since page_top supplies the rest. The start button is
  // disabled in both stopped rows, while the stop button is enabled whenever the mapping runs.
  const std::vector<Case> cases{
      {"defaults",
       false,
       false,
       {button("Open Windows display settings"), button("Start mapping", false)}},
      {"running",
       true,
       false,
       {button("Open Windows display settings"), button("Stop mapping and restore windows")}},
      {"stream-only target",
       false,
       true,
       {button("Open Windows display settings"), button("Start mapping", false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window().set_mapping_running(c.running);
    window().set_stream_only_selected(c.stream_only);
    std::vector<Element> expected = page_top(c.running, c.stream_only);
    expected.insert(expected.end(), c.bottom.begin(), c.bottom.end());
    EXPECT_EQ(walk(), expected);
  }
}

TEST_F(MappingProfiles, TheOpenListAndDialogAddTheirElements) {
  window().set_profile_rows({"default", "Travel"});
  set_page("profile_list_open", true);
  // The list's elements are expected after the page's own, which stay in the tree and keep their
  // state while the list is open.
  std::vector<Element> with_list = page_top(false, false);
  for (const Element& e : std::vector<Element>{
           button("Open Windows display settings"),
           button("Start mapping", false),
           text("Configuration profiles"),
           text("Current \xC2\xB7 default"),
           button("Current profile default"),
           button("Rename profile default"),
           button("Delete profile default"),
           button("Switch to profile Travel"),
           button("Rename profile Travel"),
           button("Delete profile Travel"),
           button("New profile"),
           button("Open profile folder"),
       })
    with_list.push_back(e);
  EXPECT_EQ(walk(), with_list);

  // Closed first, or the profile rows would still be in the tree compared for the dialog.
  set_page("profile_list_open", false);
  // Action 2 is the rename dialog. Its empty text element is expected as well: a text without
  // content still takes a place in the tree.
  open_dialog(2, "Travel");
  std::vector<Element> with_dialog = page_top(false, false);
  for (const Element& e : std::vector<Element>{
           button("Open Windows display settings"),
           button("Start mapping", false),
           text("Rename profile"),
           text("Only the profile name will change."),
           {QAccessible::EditableText,
            "Renamed profile name",
            true,
            {QAccessibleActionInterface::setFocusAction()}},
           text(""),
           button("Cancel profile action"),
           button("Confirm profile action"),
       })
    with_dialog.push_back(e);
  EXPECT_EQ(walk(), with_dialog);
}

TEST_F(MappingProfiles, TheRingGaugeReadsAsAnIndeterminateProgressIndicator) {
  QAccessibleInterface* gauge = a11y(find("ring_gauge"));
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
  EXPECT_EQ(gauge->text(QAccessible::Value), QString());
  // What a value interface would report; Qt 6.4 gives a Qt Quick item of this role none.
  EXPECT_EQ(find("ring_gauge")->property("value").toString(), QString());
  EXPECT_EQ(find("ring_gauge")->property("from").toString(), QString("0"));
  EXPECT_EQ(find("ring_gauge")->property("to").toString(), QString("1"));
}

// Buttons and fields whose action is the table's act only while enabled; the profile area's
// buttons are operated by pointer only, so a press from assistive technology changes nothing.
TEST_F(MappingProfiles, PressesFromAssistiveTechnologyActOnlyWhereTheyMay) {
  window().set_mapping_running(true);
  // Gives the display fields something to show, so that the running mapping, and not an empty
  // list, is what keeps them shut.
  window().set_target_choice_details({"Screen A"});
  window().set_reference_choice_details({"Laptop panel"});
  window().set_profile_rows({"default", "Travel"});
  for (const char* element : {"add_group_button", "configure_button"}) {
    SCOPED_TRACE(element);
    press(a11y(find(element)));
  }
  for (const char* field : {"target_dropdown", "reference_dropdown", "sizing_dropdown"}) {
    SCOPED_TRACE(field);
    press(a11y(in(field, "frame")));
    EXPECT_FALSE(find(field)->property("open").toBool());
  }
  press(a11y(find("profile_switcher_touch")));
  EXPECT_FALSE(page_value("profile_list_open").toBool());
  // Opened through the property, because the press on the switcher has just been shown not to open
  // it.
  set_page("profile_list_open", true);
  settle();
  for (const char* element : {"row_touch", "rename_touch", "delete_touch",
                              "new_profile_button_touch", "open_folder_button_touch"}) {
    SCOPED_TRACE(element);
    QAccessibleInterface* touch = a11y(find(element));
    if (touch->actionInterface()) press(touch);
  }
  // A press that got through would show here: the rename, delete and new profile buttons lead to a
  // dialog, which would leave the action number different from 0.
  EXPECT_TRUE(page_value("profile_list_open").toBool());
  EXPECT_EQ(page_value("profile_action").toInt(), 0);
  // Opens the switch dialog to try its two buttons. Either one taking effect would bring the
  // action back to 0, so the 4 expected below covers cancel and confirm together.
  open_dialog(4, "Travel");
  for (const char* frame : {"profile_dialog_cancel", "profile_dialog_confirm"}) {
    SCOPED_TRACE(frame);
    QAccessibleInterface* touch = a11y(in(frame, "touch_area"));
    if (touch->actionInterface()) press(touch);
  }
  EXPECT_EQ(page_value("profile_action").toInt(), 4);
  // Covers the whole test, as callbacks_ is never cleared on the way.
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
}

TEST_F(MappingProfiles, ConfirmReachesTheHandlerOfItsActionAndCloses) {
  window().set_profile_rows({"default", "Travel"});
  // Stays on for all rows, so each of the four actions is shown to work while a mapping runs.
  window().set_mapping_running(true);
  struct Case {
    int action;
    const char* target;
    const char* name;
    std::string reached;
  };
  // Rename passes the old name first and the new one second. Delete and switch are confirmed with
  // an empty name, so the check for a missing name must not apply to them.
  const std::vector<Case> cases{
      {1, "", "Desk", "create_profile(Desk)"},
      {2, "Travel", "Trip", "rename_profile(Travel, Trip)"},
      {3, "Travel", "", "delete_profile(Travel)"},
      {4, "Travel", "", "activate_profile(Travel)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reached);
    callbacks_.clear();
    // Written before the dialog opens, which shows that opening it keeps the text already there.
    set_page("profile_name_text", QString(c.name));
    open_dialog(c.action, c.target);
    click(find("profile_dialog_confirm"));
    EXPECT_EQ(callbacks_, std::vector<std::string>{c.reached});
    // Confirming closes the dialog, and the next row relies on that to start from a closed one.
    EXPECT_EQ(page_value("profile_action").toInt(), 0);
    EXPECT_FALSE(find("profile_dialog_clip")->isVisible());
  }
}

TEST_F(MappingProfiles, SettingTheNameByAssistiveTechnologyActsAsTyping) {
  open_dialog(1, "");
  // Confirms with no name entered. The dialog has to stay open with an error, since the steps
  // below go on using its editor.
  click(find("profile_dialog_confirm"));
  ASSERT_EQ(page_value("profile_name_error").toString(), QString("Enter a profile name"));
  QAccessibleInterface* editor = a11y(find("ProfileNameEditor"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->role(), QAccessible::EditableText);
  EXPECT_EQ(editor->text(QAccessible::Name), QString("New profile name"));
  // Has to take the same path as typing: the page's text follows the editor, and the error from
  // the empty attempt goes away.
  editor->setText(QAccessible::Value, "Desk");
  EXPECT_EQ(page_value("profile_name_text").toString(), QString("Desk"));
  EXPECT_EQ(page_value("profile_name_error").toString(), QString());
  EXPECT_EQ(editor->text(QAccessible::Value), QString("Desk"));
  click(find("profile_dialog_confirm"));
  // A single entry also proves that the first, empty confirmation raised no callback.
  EXPECT_EQ(callbacks_, std::vector<std::string>{"create_profile(Desk)"});
}

TEST_F(MappingProfiles, EscapeClosesTheDialogThenTheListThenHidesTheWindowOnce) {
  window().set_profile_rows({"default", "Travel"});
  click(find("profile_switcher_touch"));
  ASSERT_TRUE(page_value("profile_list_open").toBool());
  // The list's own action opens the dialog and closes the list; open the list above it again.
  click(find("rename_touch"));
  set_page("profile_list_open", true);
  ASSERT_EQ(page_value("profile_action").toInt(), 2);
  // Each Escape closes one layer: the dialog first although the list is open too, then the list,
  // then the window.
  key(Qt::Key_Escape);
  EXPECT_EQ(page_value("profile_action").toInt(), 0);
  EXPECT_TRUE(page_value("profile_list_open").toBool());
  key(Qt::Key_Escape);
  EXPECT_FALSE(page_value("profile_list_open").toBool());
  // Checked before the third key, so that a hide request raised too early cannot be mistaken for
  // the expected one.
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
  key(Qt::Key_Escape);
  EXPECT_EQ(callbacks_, std::vector<std::string>{"hide_window()"});
}

}  // namespace
}  // namespace vorn::quick_access
