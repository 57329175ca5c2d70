#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace vorn::quick_access
