/*
 * Plays both sides of the quick access window: C++ code uses setters, getters and on_* handlers,
 * while the page's side is played by callbacks raised by name or by real keys and clicks. Handlers
 * mostly append to a log, and comparing the whole log checks arguments, order and the absence of
 * extra calls at once. The later tests cover lifetime: a handler that replaces itself, a handle
 * that follows a moved window, and an owner that drops the window inside a handler. Those last two
 * empty window_, so from then on they work through locals taken beforehand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quick_access/page_invocation.h"
#include "quick_access/printers.h"
#include "quick_access/quick_access_window.h"
#include "quick_access/window_fixture.h"

namespace vorn::quick_access {

namespace {

// A value of each type that differs from every initial value of the contract.
bool changed(bool initial) { return !initial; }
// The offset moves any small initial value: -1 becomes 6 and 0 becomes 7.
int changed(int initial) { return initial + 7; }
// Ignores its argument, so the round trip proves something only while the contract's initial page
// is not Diagnostics.
QuickAccessPage changed(QuickAccessPage) { return QuickAccessPage::Diagnostics; }
// Adds markup and a two-byte UTF-8 character, so a conversion that strips tags or reads the bytes
// as Latin-1 breaks the comparison.
std::string changed(const std::string& initial) { return initial + " <b>\xC3\x97</b>"; }
// The empty middle entry must keep its place, and the last one holds a character outside ASCII.
StringList changed(const StringList&) { return {"1", "", "N\xC3\xA4me"}; }
IntList changed(const IntList&) { return {4, -1, 0}; }
// One row is filled in and one sets nothing but its id, so written fields and defaults both have
// to survive the trip.
DisplayOverrideRows changed(const DisplayOverrideRows&) {
  DisplayOverrideRowData row;
  row.display_id = "\\\\?\\DISPLAY#DEL4321";
  row.display_name = "Desk";
  row.aspect_index = 6;
  DisplayOverrideRowData virtual_row;
  virtual_row.display_id = "vorn:connector:0";
  return {row, virtual_row};
}

class Facade : public WindowFixture {
 protected:
  // A failed ASSERT returns from this helper alone: the failure is recorded as fatal, but the
  // calling test carries on with its next line.
  template <class... Args>
  void page_invokes(const char* callback, Args... args) {
    ASSERT_TRUE(test::page_invokes(window(), callback, args...)) << callback;
  }

  std::vector<std::string> log_;
};

// Converting the initial value to cpp_type first picks the right changed overload. A bare string
// literal would otherwise prefer the conversion to bool over the one to std::string. The braces
// give each expansion its own `value`.
#define VORN_ROUND_TRIP(name, cpp_type, initial)       \
  {                                                    \
    const cpp_type value = changed(cpp_type(initial)); \
    window().set_##name(value);                        \
    EXPECT_EQ(window().get_##name(), value) << #name;  \
  }

// The contract's property list drives this test, so a property added there is covered without an
// edit here, provided a changed overload fits its type.
TEST_F(Facade, EveryPropertyReadsBackWhatWasWritten) {
  VORN_QUICK_ACCESS_PROPERTIES(VORN_ROUND_TRIP);
}

#undef VORN_ROUND_TRIP

TEST_F(Facade, HandlersReceiveTheArgumentsUnchangedAndInOrder) {
  // The separator keeps an empty argument visible: row 3 with an empty text is logged as "3|" in
  // the handler below.
  window().on_edit_display_override([&](std::string text, int row, int aspect) {
    log_.push_back(text + "|" + std::to_string(row) + "|" + std::to_string(aspect));
  });
  window().on_edit_display_aspect(
      [&](int row, std::string text) { log_.push_back(std::to_string(row) + "|" + text); });
  window().on_rename_profile(
      [&](std::string id, std::string name) { log_.push_back(id + "|" + name); });
  window().on_set_map_on_login([&](bool enabled) { log_.push_back(enabled ? "on" : "off"); });
  window().on_step_group([&](int direction) { log_.push_back(std::to_string(direction)); });

  // U+00D7 leaves the page as one UTF-16 unit and has to arrive as the bytes C3 97.
  page_invokes("edit_display_override", QString("27,5 \u00d7"), 2, 6);
  page_invokes("edit_display_aspect", 3, QString(""));
  page_invokes("rename_profile", QString("default"), QString("<i>Living room</i>"));
  page_invokes("set_map_on_login", true);
  page_invokes("set_map_on_login", false);
  page_invokes("step_group", -1);
  EXPECT_EQ(log_, (std::vector<std::string>{"27,5 \xC3\x97|2|6", "3|", "default|<i>Living room</i>",
                                            "on", "off", "-1"}));
}

TEST_F(Facade, InstallingAHandlerReplacesThePreviousOne) {
  window().on_remove_group([&](int i) { log_.push_back("first " + std::to_string(i)); });
  window().on_remove_group([&](int i) { log_.push_back("second " + std::to_string(i)); });
  page_invokes("remove_group", 1);
  EXPECT_EQ(log_, std::vector<std::string>{"second 1"});
}

TEST_F(Facade, ACallbackWithoutAHandlerDoesNothing) {
  window().on_stop_mapping([&] { log_.push_back("stop"); });
  // Neither callback has a handler yet; page_invokes still requires that the call itself succeeds.
  page_invokes("start_mapping");
  page_invokes("select_group", 2);
  // An empty function uninstalls the handler, so the "stop" entry must not appear.
  window().on_stop_mapping({});
  page_invokes("stop_mapping");
  EXPECT_TRUE(log_.empty());
}

// A queued inner call would log "select 3" after "add ends"; the expected order shows that it runs
// nested inside the outer handler.
TEST_F(Facade, AHandlerMayInvokeAnotherCallbackWhichRunsAtOnce) {
  window().on_add_group([&] {
    log_.push_back("add begins");
    page_invokes("select_group", 3);
    log_.push_back("add ends");
  });
  window().on_select_group([&](int i) { log_.push_back("select " + std::to_string(i)); });
  page_invokes("add_group");
  EXPECT_EQ(log_, (std::vector<std::string>{"add begins", "select 3", "add ends"}));
}

// The UI layer's whole path, through real input on the shown, active window: set_*, the user's
// keys and click, the handler installed with on_*, get_*.
TEST(FacadeInput, KeysAndClicksReachTheHandlersAndTheRootStore) {
  auto created = QuickAccessWindow::new_window(
      QUrl::fromLocalFile(QString::fromUtf8(VORN_QUICK_ACCESS_INPUT_ROOT))
          .toString()
          .toStdString());
  ASSERT_TRUE(created.has_value()) << created.error().message;
  // The handlers below capture this reference, so `created` must stay in place and outlive them.
  QuickAccessWindow& window = *created;
  std::vector<std::string> saved;
  // Reads the store during the callback, so `saved` shows whether the typed text was already there
  // when the key was handled.
  window.on_save_manual_reference([&] { saved.push_back(window.get_manual_width_text()); });
  window.on_step_group([&](int direction) {
    window.set_active_group_index(window.get_active_group_index() + direction);
  });
  window.set_manual_width_text("70");
  window.set_active_group_index(2);

  QQuickWindow& native = window.window();
  native.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&native));
  native.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&native));
  ASSERT_NE(native.activeFocusItem(), nullptr);
  // Key events go to the focused item, so a wrong focus is reported here and not as a puzzling
  // text mismatch later.
  ASSERT_EQ(native.activeFocusItem()->objectName(), QString("manual_width_field"));

  // Puts the cursor behind "70", so the two typed characters give "70.5".
  QTest::keyClick(&native, Qt::Key_End);
  for (const char key : {'.', '5'}) QTest::keyClick(&native, key);
  EXPECT_EQ(window.get_manual_width_text(), "70.5");
  // Return and the keypad's Enter are different keys in Qt; each has to save once.
  QTest::keyClick(&native, Qt::Key_Return);
  QTest::keyClick(&native, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(saved, (std::vector<std::string>{"70.5", "70.5"}));

  // The handler adds the direction to the index, so 2 turning into 1 means the button sent -1.
  QTest::mouseClick(&native, Qt::LeftButton, {}, QPoint(50, 120));
  EXPECT_EQ(window.get_active_group_index(), 1);
  QTest::mouseClick(&native, Qt::LeftButton, {}, QPoint(150, 120));  // beside the button
  EXPECT_EQ(window.get_active_group_index(), 1);
}

// What a replaced handler's captures see. Kept outside every capture, so that writing it stays
// defined even when the handler's captured state is gone.
std::vector<std::string> replaced_handler_events;

// Captured by the handler that replaces itself: its destruction is the handler's.
struct CapturedState {
  ~CapturedState() { replaced_handler_events.push_back("captured state destroyed"); }
};

TEST_F(Facade, AHandlerThatReplacesItselfRunsToItsEnd) {
  // The list is global and would otherwise keep entries from an earlier run in the same process.
  replaced_handler_events.clear();
  auto state = std::make_shared<CapturedState>();
  window().on_create_profile([this, state](std::string name) {
    window().on_create_profile(
        [](std::string n) { replaced_handler_events.push_back("new handler " + n); });
    // From here on the body touches no capture.
    replaced_handler_events.push_back("old handler ends with " + name);
  });
  // Leaves the handler as the sole owner of the state, so the destructor's entry marks the moment
  // the handler is gone. It has to come after the old handler's last entry.
  state.reset();
  page_invokes("create_profile", QString("a"));
  page_invokes("create_profile", QString("b"));
  EXPECT_EQ(replaced_handler_events,
            (std::vector<std::string>{"old handler ends with a", "captured state destroyed",
                                      "new handler b"}));
}

TEST_F(Facade, InvokeStartMappingReachesTheHandler) {
  window().invoke_start_mapping();
  window().on_start_mapping([&] { log_.push_back("start"); });
  window().invoke_start_mapping();
  EXPECT_EQ(log_, std::vector<std::string>{"start"});
}

TEST_F(Facade, TheLaunchIntroChoicesReachTheirHandlersOnce) {
  page_invokes("launch_intro_declined");
  page_invokes("launch_intro_accepted");
  EXPECT_TRUE(log_.empty());

  // The page raises declined and accepted, but the handlers sit under the names the root turns
  // them into.
  window().on_disable_launch_intro([&] { log_.push_back("disable"); });
  window().on_open_project_home([&] { log_.push_back("home"); });
  page_invokes("launch_intro_declined");
  EXPECT_EQ(log_, std::vector<std::string>{"disable"});
  page_invokes("launch_intro_accepted");
  EXPECT_EQ(log_, (std::vector<std::string>{"disable", "home"}));
}

TEST_F(Facade, TheWeakHandleUpgradesOnlyOnTheUiThreadWhileTheWindowExists) {
  const QuickAccessWindowHandle handle = window().handle();
  QuickAccessWindow* upgraded = handle.upgrade();
  ASSERT_EQ(upgraded, &window());
  upgraded->set_status_title("through the handle");
  EXPECT_EQ(window().get_status_title(), "through the handle");

  // Starts as true, so only the other thread's result can make the check pass.
  bool upgraded_elsewhere = true;
  std::thread([&] { upgraded_elsewhere = handle.upgrade() != nullptr; }).join();
  EXPECT_FALSE(upgraded_elsewhere);

  // The handle follows the window to its new owner.
  QuickAccessWindow moved = std::move(*window_);
  // Destroys the moved-from shell, which must not cut the handle off from `moved`.
  window_.reset();
  EXPECT_EQ(handle.upgrade(), &moved);
  {
    // Takes over ownership for this block only; the closing brace destroys the window and the
    // handle must then give null.
    QuickAccessWindow gone = std::move(moved);
    EXPECT_EQ(moved.handle().upgrade(), nullptr);  // the moved-from window holds nothing
  }
  EXPECT_EQ(handle.upgrade(), nullptr);
}

// The UI layer drops the window from inside one of its handlers, while the root still emits and
// the QML that emitted still runs.
TEST_F(Facade, TheOwnerMayReleaseTheWindowFromInsideAHandler) {
  const QuickAccessWindowHandle handle = window().handle();
  QPointer<QQuickWindow> native = &window().window();
  native->show();
  bool upgraded_after_release = true;
  window().on_select_group([&](int) { log_.push_back("select after release"); });
  window().on_add_group([&] {
    log_.push_back("add begins");
    // Destroys the window while this handler runs. The lines below still use the captures, so the
    // running handler has to outlive its owner.
    window_.reset();
    upgraded_after_release = handle.upgrade() != nullptr;
    // A callback the page emits after the release reaches no handler of the released window.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(native, "select_group", Qt::DirectConnection, Q_ARG(int, 1)));
    log_.push_back("add ends");
  });
  page_invokes("add_group");
  EXPECT_FALSE(upgraded_after_release);
  EXPECT_EQ(log_, (std::vector<std::string>{"add begins", "add ends"}));
  // After the release the native window still exists but is hidden, since the QML that emitted is
  // still on the stack when the owner lets go.
  ASSERT_TRUE(native);
  EXPECT_FALSE(native->isVisible());

  // No event loop runs here, so the pending deferred deletions are delivered by hand; the QPointer
  // then turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(native);
  EXPECT_EQ(handle.upgrade(), nullptr);
}

}  // namespace
}  // namespace vorn::quick_access
