/*
 * Drives the root window through its property setters and then inspects the item tree that
 * results: which page is loaded, whether the removal dialog and the launch intro are there, how
 * the children stack and which colour the background has. Most checks follow a setter directly,
 * with no event loop in between, so they also require the change to take effect at once. A
 * recursive walk checks that loaded texts are plain, and a small QML fixture tests that walk
 * itself. The last suite builds its own window, because the simulated platform has to be in place
 * before the window is created.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quick-access/color_scheme.h"
#include "quick_access/printers.h"
#include "quick_access/quick_access_window.h"
#include "quick_access/window_fixture.h"
#include "sim/machine.h"
#include "support/scoped_root.h"

namespace vorn::quick_access {
namespace {

using Scheme = quick_access_qml::ColorScheme::Scheme;

// Listed in the stacking order of the page slots, which is not the order of the page values:
// SettingsPage is second here but has value 5. pages_present() reports in this order.
const std::vector<std::string> kPages{"MappingPage",      "SettingsPage",        "DisplaysPage",
                                      "StreamScreenPage", "ManualReferencePage", "DiagnosticsPage"};

class Window : public WindowFixture {
 protected:
  // Incubation as a window's render loop does it, between events, as a QQuickView sets it up:
  // a slot that loaded asynchronously would then have no page in the event that switched to it.
  void SetUp() override {
    WindowFixture::SetUp();
    // When creation failed there is no window to reach, and the engine lookup below would
    // dereference an empty optional.
    if (HasFatalFailure()) return;
    qmlEngine(&window().window())
        ->setIncubationController(window().window().incubationController());
  }

  // Looks for each known page in the whole scene and returns all that are found, so a page that
  // failed to unload shows up beside the new one.
  std::vector<std::string> pages_present() {
    std::vector<std::string> present;
    for (const auto& page : kPages)
      if (find(page.c_str())) present.push_back(page);
    return present;
  }
};

TEST_F(Window, EachPageValueShowsExactlyItsPageAndOtherValuesNone) {
  const std::vector<std::pair<int, std::vector<std::string>>> cases{{0, {"MappingPage"}},
                                                                    {1, {"DisplaysPage"}},
                                                                    {2, {"StreamScreenPage"}},
                                                                    {3, {"ManualReferencePage"}},
                                                                    {4, {"DiagnosticsPage"}},
                                                                    {5, {"SettingsPage"}},
                                                                    {6, {}},
                                                                    {-1, {}},
                                                                    {255, {}}};
  for (const auto& [value, expected] : cases) {
    // The cast lets the test pass values that have no page, such as 6 or -1; these must leave
    // every slot empty and not keep the page shown before.
    window().set_active_page(static_cast<QuickAccessPage>(value));
    EXPECT_EQ(pages_present(), expected) << "active_page " << value;
  }
}

TEST_F(Window, LeavingAPageDestroysItAndReturningBuildsANewOne) {
  // A QPointer becomes null when its object is destroyed, so it can be tested later without
  // touching freed memory.
  QPointer<QQuickItem> first = find("MappingPage");
  ASSERT_TRUE(first);
  bool destroyed = false;
  QObject::connect(first, &QObject::destroyed, [&] { destroyed = true; });

  window().set_active_page(QuickAccessPage::Displays);
  EXPECT_EQ(pages_present(), std::vector<std::string>{"DisplaysPage"});
  // The old page has already left the item tree, but its deletion is a posted event. No event loop
  // runs here, so the deferred deletes are delivered by hand before the flag is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(destroyed);

  window().set_active_page(QuickAccessPage::Mapping);
  QQuickItem* second = find("MappingPage");
  ASSERT_NE(second, nullptr);
  // Tests the guarded pointer and does not compare addresses, since the new page could be
  // allocated where the old one was.
  EXPECT_FALSE(first);
  EXPECT_EQ(second->size(), QSizeF(384, 544));
}

TEST_F(Window, TheDialogExistsExactlyWhileARemovalIsPendingWhateverThePage) {
  // Value 0 has a page and 6 has none, so the dialog is shown not to depend on a page being
  // loaded.
  for (const int page : {0, 6}) {
    window().set_active_page(static_cast<QuickAccessPage>(page));
    // Zero is a valid group, so it must show the dialog. The sequence returns to -1 after 2 to see
    // the dialog go away again, and -7 checks that a negative number other than -1 also means no
    // removal.
    for (const auto& [pending, shown] : std::vector<std::pair<int, bool>>{
             {-1, false}, {0, true}, {2, true}, {-1, false}, {-7, false}}) {
      window().set_pending_remove_group(pending);
      EXPECT_EQ(find("RemoveGroupDialog") != nullptr, shown)
          << "page " << page << ", pending_remove_group " << pending;
    }
  }
}

TEST_F(Window, TheLaunchIntroOverlayIsAlwaysThereAndVisibleOnlyWhileTheIntroPlays) {
  window().set_active_page(static_cast<QuickAccessPage>(6));
  ASSERT_NE(find("launch_intro_overlay"), nullptr);
  QQuickItem* gate = find("launch_intro_gate");
  ASSERT_NE(gate, nullptr);
  // isVisible() takes the item's parents into account, so a hidden ancestor would count too. It
  // does not depend on the window having been shown.
  EXPECT_FALSE(gate->isVisible());
  window().set_launch_intro_visible(true);
  EXPECT_TRUE(gate->isVisible());
  window().set_launch_intro_visible(false);
  EXPECT_FALSE(gate->isVisible());
}

TEST_F(Window, ChildrenStackInTheirDrawingOrder) {
  window().set_pending_remove_group(0);
  std::vector<std::string> order;
  for (QQuickItem* child : content()->childItems())
    order.push_back(child->objectName().toStdString());
  // Siblings with equal z are drawn in this order, later ones on top: the dialog covers the pages
  // and the intro covers the dialog. All six page slots are listed although just one has a page
  // loaded.
  EXPECT_EQ(order, (std::vector<std::string>{"mapping_page_slot", "settings_page_slot",
                                             "displays_page_slot", "stream_screen_page_slot",
                                             "manual_reference_page_slot", "diagnostics_page_slot",
                                             "remove_group_dialog_slot", "launch_intro_overlay"}));
}

TEST_F(Window, TheBackgroundFollowsTheSchemeLive) {
  const QColor light(248, 243, 249);
  const QColor dark(42, 40, 45);
  // The expected colours alternate, so each step after the first needs a real change. NotReported
  // comes after Dark on purpose: the light colour there cannot be left over from the step before.
  for (const auto& [scheme, colour] :
       std::vector<std::pair<Scheme, QColor>>{{Scheme::Dark, dark},
                                              {Scheme::Light, light},
                                              {Scheme::Dark, dark},
                                              {Scheme::NotReported, light}}) {
    window().color_scheme().set_scheme(scheme);
    EXPECT_EQ(window().window().color(), colour) << "scheme " << scheme;
  }
}

// The module's rule, checked on what is loaded rather than on the PlainText component: every text
// item that could take markup in a root string as rich text (Text, Controls' Label, TextEdit;
// TextInput has no rich form), by objectName, or by class where it has none.
std::vector<std::string> texts_not_plain(QQuickItem* item) {
  std::vector<std::string> found;
  for (QQuickItem* child : item->childItems()) {
    // inherits() compares class names along the whole base chain, so it also catches derived types
    // such as Label, and needs no private Qt headers.
    if ((child->inherits("QQuickText") || child->inherits("QQuickTextEdit")) &&
        child->property("textFormat").toInt() != Qt::PlainText)
      found.push_back(child->objectName().isEmpty() ? child->metaObject()->className()
                                                    : child->objectName().toStdString());
    // A child is reported before its own descendants, so the result has a fixed order that tests
    // can compare against.
    for (auto& deeper : texts_not_plain(child)) found.push_back(std::move(deeper));
  }
  return found;
}

TEST_F(Window, EveryTextOnEveryPageAndTheDialogIsPlain) {
  // These values belong to the root, so they are set once and hold while the loop moves through
  // the pages; each page finds its conditional texts switched on when it is built.
  window().set_pending_remove_group(0);
  // The mapping page's conditional children that can show together, the stock busy bar among them.
  window().set_mapping_busy(true);
  window().set_mapping_error(true);
  window().set_manual_reference_selected(true);
  window().set_group_card_numbers({"1", "2"});
  window().set_profile_rows({"default"});
  window().set_launch_intro_visible(true);
  // The displays and diagnostics pages' conditional children.
  window().set_display_override_rows({DisplayOverrideRowData{}});
  window().set_displays_error("No connected screens");
  window().set_last_error_text("ui / start: failed");
  window().set_diagnostics_notice("Couldn’t open the log folder: denied");
  for (int page = 0; page <= 5; ++page) {
    window().set_active_page(static_cast<QuickAccessPage>(page));
    // Guards against an empty success: a page that did not load has no texts, and the check below
    // would pass without having looked at anything. The dialog is asserted for the same reason.
    ASSERT_EQ(pages_present().size(), 1u) << "active_page " << page;
    ASSERT_NE(find("RemoveGroupDialog"), nullptr);
    // The window's own root item: it holds the Controls overlay of popups too.
    EXPECT_EQ(texts_not_plain(window().window().contentItem()), std::vector<std::string>{})
        << "active_page " << page;
  }
}

// Mixes texts that must be reported with ones that must not, and nests some of them in a second
// Item so that the recursion is exercised as well.
constexpr char kTextsFixture[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Vorn.QuickAccess
Item {
    PlainText { objectName: "plain" }
    TextInput { objectName: "input" }
    Text { objectName: "text"; text: "<b>x</b>" }
    Item {
        Label { objectName: "label" }
        TextEdit { objectName: "edit"; textFormat: TextEdit.AutoText }
        TextEdit { objectName: "plain_edit" }
    }
}
)";

TEST_F(Window, TheTextCheckFindsEveryTextThatCouldBeRich) {
  QQmlComponent component(qmlEngine(&window().window()));
  component.setData(kTextsFixture, QUrl());
  // create() returns an object without a parent, which the caller owns. It is declared after the
  // component and so is destroyed before it.
  std::unique_ptr<QObject> fixture(component.create());
  ASSERT_TRUE(fixture) << component.errorString().toStdString();
  // Text and Label default to automatic format detection, and "edit" asks for it, so all three are
  // reported. "plain_edit" is not, because a TextEdit defaults to plain text, and "input" is of
  // neither class.
  EXPECT_EQ(texts_not_plain(qobject_cast<QQuickItem*>(fixture.get())),
            (std::vector<std::string>{"text", "label", "edit"}));
}

TEST_F(Window, AssistiveTechnologySeesTheWindowByItsTitle) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window().window());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), QString("VORN Quick Access"));
}

struct SchemeCase {
  std::optional<std::int64_t> apps_use_light_theme;  // the simulated registry value
  Scheme scheme;
};

// Used both for failure messages and for test names. GoogleTest allows just letters, digits and
// underscores in a name, so a missing value becomes the word "absent", and a negative one would
// not be usable.
std::string knob_text(const SchemeCase& c) {
  return c.apps_use_light_theme ? std::to_string(*c.apps_use_light_theme) : "absent";
}

void PrintTo(const SchemeCase& c, std::ostream* out) {
  *out << "apps_use_light_theme " << knob_text(c);
}

// Does not derive from WindowFixture, whose SetUp() would create a window before the simulated
// machine is installed.
class PlatformScheme : public testing::TestWithParam<SchemeCase> {};

TEST_P(PlatformScheme, TheNewWindowStartsWithTheSchemeThePlatformReports) {
  sim::Machine machine = sim::default_machine();
  if (GetParam().apps_use_light_theme)
    machine.knobs["ui.apps_use_light_theme"] = *GetParam().apps_use_light_theme;
  // Must come before the window, which takes its scheme from the platform on creation. Being
  // declared first, it also outlives the window.
  test::ScopedRoot root(machine);
  auto window = QuickAccessWindow::new_window();
  ASSERT_TRUE(window.has_value()) << window.error().message;
  EXPECT_EQ(window->color_scheme().scheme(), GetParam().scheme);
}

// A value of 0 means dark and 1 means light, while no value at all stays distinct as NotReported
// and is not turned into either.
INSTANTIATE_TEST_SUITE_P(AppsUseLightTheme, PlatformScheme,
                         testing::Values(SchemeCase{std::nullopt, Scheme::NotReported},
                                         SchemeCase{0, Scheme::Dark}, SchemeCase{1, Scheme::Light}),
                         [](const auto& instance) { return "knob_" + knob_text(instance.param); });

}  // namespace
}  // namespace vorn::quick_access
