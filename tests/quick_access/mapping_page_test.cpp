#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>
#include <QQuickItem>
#include <QString>
#include <functional>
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
    if (HasFatalFailure()) return;
    record_every_callback();
  }

  QQuickItem* page() { return find("MappingPage"); }
};

struct Forwarded {
  const char* name;
  std::function<bool(QObject*)> raised;  // the page raising its callback
  std::string reached;                   // what the facade's handler saw
};

template <class... Args>
std::function<bool(QObject*)> raise(const char* callback, Args... args) {
  return [=](QObject* page) {
    return QMetaObject::invokeMethod(page, callback, Qt::DirectConnection,
                                     QArgument<Args>(QMetaType::fromType<Args>().name(), args)...);
  };
}

TEST_F(MappingPage, EachCallbackReachesItsHandlerWithTheArgumentsUnchanged) {
  const QString name = QString::fromUtf8("Reis\xC3\xA9 <b>1</b>");
  const std::string utf8 = "Reis\xC3\xA9 <b>1</b>";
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
    ASSERT_TRUE(forwarded.raised(page()));
    EXPECT_EQ(callbacks_, std::vector<std::string>{forwarded.reached});
  }
}

TEST_F(MappingPage, OpenSettingsShowsTheSettingsPageWithoutAnyCallback) {
  ASSERT_TRUE(QMetaObject::invokeMethod(page(), "open_settings", Qt::DirectConnection));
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
  static QAccessibleInterface* a11y(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  static QStringList actions_of(QAccessibleInterface* element) {
    return element->actionInterface() ? element->actionInterface()->actionNames() : QStringList{};
  }
  static void press(QAccessibleInterface* element) {
    ASSERT_NE(element->actionInterface(), nullptr);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
};

TEST_F(MappingChildren, ASelectTargetHandlerReadsTheIndexAlreadyChosen) {
  window().set_target_choice_details({"Screen A · 2560 × 1440", "Screen B · 1920 × 1080"});
  window().set_target_choice_labels({"Screen A", "Screen B"});
  std::vector<int> seen;
  window().on_select_target([&] { seen.push_back(window().get_target_choice_index()); });
  click(in("target_dropdown", "frame"));
  ASSERT_TRUE(find("target_dropdown")->property("open").toBool());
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
    if (c.opens) key(Qt::Key_Escape);
    EXPECT_EQ(callbacks_, std::vector<std::string>{});
  }
}

TEST_F(MappingChildren, BannersArePressedByAssistiveTechnologyWithoutTakingTheFocus) {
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
    EXPECT_FALSE(has_focus(c.element));
  }
}

TEST_F(MappingChildren, ThePromptsDefaultActionActsOnlyWhileEnabled) {
  window().set_manual_reference_selected(true);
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
    if (button->actionInterface()) press(button);
    EXPECT_EQ(callbacks_, std::vector<std::string>{});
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

}  // namespace
}  // namespace vorn::quick_access
