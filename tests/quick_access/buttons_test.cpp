// The shared buttons as assistive technology sees them, and the animations every pressable part
// declares, read from the loaded items.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEasingCurve>
#include <QPointF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "quick_access/window_fixture.h"

namespace vorn::quick_access {
namespace {

// Loads QML snippets into the fixture's window and keeps them alive for the test. As a derived
// class's members are destroyed before its base, the items go before the fixture's own members do.
class Buttons : public WindowFixture {
 protected:
  // One instance of `qml` (a component of the module) inside the window's content.
  QQuickItem* load(const std::string& qml) {
    // Uses the engine that already runs the window, so the snippet sees the same module and setup.
    QQmlComponent component(qmlEngine(&window().window()));
    component.setData(QByteArray("import QtQuick\nimport Vorn.QuickAccess\n") + qml.c_str(),
                      QUrl());
    QObject* created = component.create();
    EXPECT_NE(created, nullptr) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(created);
    // A null result fails the expectation above but does not stop the test, so callers assert on
    // the returned pointer.
    if (!item) return nullptr;
    // Sets the visual parent, which places the item in the scene but does not own it; the list
    // below does.
    item->setParentItem(window().window().contentItem());
    owned_.emplace_back(item);
    return item;
  }
  static QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }
  std::vector<std::unique_ptr<QQuickItem>> owned_;
};

// Counts its own clicks, so a test can read from outside whether an action reached the handler.
// The label differs from the text to show which of the two is exposed.
constexpr char kTonal[] = R"(
TonalButton {
    property int clicks: 0
    width: 160
    text: "Stop and restore"
    accessible_label: "Stop mapping and restore windows"
    onClicked: clicks += 1
})";

TEST_F(Buttons, ATonalButtonIsOneAccessibleButtonWhoseActionClicksOnlyWhileEnabled) {
  QQuickItem* button = load(kTonal);
  ASSERT_NE(button, nullptr);
  QAccessibleInterface* a11y = accessible(button);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::Button);
  EXPECT_EQ(a11y->text(QAccessible::Name), QString("Stop mapping and restore windows"));
  EXPECT_FALSE(a11y->state().checkable);
  EXPECT_FALSE(a11y->state().checked);
  EXPECT_EQ(a11y->childCount(), 0) << "nothing inside the button is exposed";
  ASSERT_NE(a11y->actionInterface(), nullptr);
  // Qt lists the press once for the role and once for the handler: one action all the same.
  QStringList actions = a11y->actionInterface()->actionNames();
  actions.removeDuplicates();
  EXPECT_EQ(actions, QStringList{QAccessibleActionInterface::pressAction()});

  // Goes through the accessibility interface with no mouse event, as a screen reader would.
  a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(button->property("clicks").toInt(), 1);

  button->setEnabled(false);
  // The action is still invoked directly on the interface while the button is disabled, so the
  // count staying at 1 shows that the button itself ignores it.
  a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(button->property("clicks").toInt(), 1) << "a disabled button does not act";
}

TEST_F(Buttons, ATonalButtonReadsItsTextWhenTheHostGivesNoLabel) {
  QQuickItem* button = load("TonalButton { text: \"Save\" }");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(accessible(button)->text(QAccessible::Name), QString("Save"));
}

TEST_F(Buttons, ADialogFrameIsAButtonByItsTouchAreaWithNoActionOfItsOwn) {
  QQuickItem* frame = load(R"(
DialogFrame {
    property int clicks: 0
    text: "Remove"
    accessible_label: "Remove group"
    onClicked: clicks += 1
})");
  ASSERT_NE(frame, nullptr);
  auto* touch_area = frame->findChild<QQuickItem*>("touch_area");
  ASSERT_NE(touch_area, nullptr);
  QAccessibleInterface* a11y = accessible(touch_area);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::Button);
  EXPECT_EQ(a11y->text(QAccessible::Name), QString("Remove group"));
  EXPECT_EQ(a11y->childCount(), 0);
  // Having no action interface is accepted. If there is one, each action it lists is run, and the
  // click count must still be 0.
  if (QAccessibleActionInterface* actions = a11y->actionInterface())
    for (const QString& action : actions->actionNames()) actions->doAction(action);
  EXPECT_EQ(frame->property("clicks").toInt(), 0);
  // A null interface means the frame is not exposed itself, so a screen reader does not meet the
  // same button twice.
  EXPECT_EQ(accessible(frame), nullptr) << "the frame is no second element";
}

// One expected animation, looked up by object name inside a freshly loaded component.
struct AnimationCase {
  std::string component;
  std::string properties;  // what the instance needs for the animated part to exist
  std::string animation;  // objectName of the animation
  int duration_ms;
  std::vector<QPointF> curve;  // cubic-bezier control points; empty for linear
};

void PrintTo(const AnimationCase& c, std::ostream* out) {
  *out << c.component << " " << c.animation;
}

// Each curve is one cubic segment from an implied start at (0, 0): two control points, then the
// end point (1, 1). This is the form toCubicSpline returns, so the lists can be compared directly.
const std::vector<QPointF> kEase{{0.25, 0.1}, {0.25, 1}, {1, 1}};
const std::vector<QPointF> kEaseInOut{{0.42, 0}, {0.58, 1}, {1, 1}};

// Takes the parameter interface alone, because Buttons already brings in the test base class and
// TestWithParam would add a second one.
class Animations : public Buttons, public testing::WithParamInterface<AnimationCase> {};

TEST_P(Animations, TakeTheirDurationAndCurve) {
  QQuickItem* item = load(GetParam().component + " { " + GetParam().properties + " }");
  ASSERT_NE(item, nullptr);
  // Searches the whole object tree below the item, so an animation nested in an inner part is
  // found too.
  auto* animation = item->findChild<QObject*>(QString::fromStdString(GetParam().animation));
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->property("duration").toInt(), GetParam().duration_ms);
  const auto easing = animation->property("easing").value<QEasingCurve>();
  if (GetParam().curve.empty()) {
    EXPECT_EQ(easing.type(), QEasingCurve::Linear);
  } else {
    // Asserted first, since the spline points are worth comparing just for a Bezier curve.
    ASSERT_EQ(easing.type(), QEasingCurve::BezierSpline);
    const QList<QPointF> points = easing.toCubicSpline();
    EXPECT_EQ(std::vector<QPointF>(points.begin(), points.end()), GetParam().curve);
  }
}

// Test names join component and animation, as in ActionButton_ripple_animation, so that pair must
// be unique in the list. The label colour case passes a text, which its animated part needs in
// order to exist; the layer colour case has an empty curve and so expects linear easing.
INSTANTIATE_TEST_SUITE_P(
    Shared, Animations,
    testing::Values(
        AnimationCase{"ActionButton", "", "state_layer_animation", 250, kEase},
        AnimationCase{"ActionButton", "text: \"Go\"", "label_color_animation", 250, kEase},
        AnimationCase{"ActionButton", "", "layer_color_animation", 250, {}},
        AnimationCase{"ActionButton", "", "ripple_animation", 2000, {{0, 0}, {0.58, 1}, {1, 1}}},
        AnimationCase{"DialogFrame", "", "state_layer_animation", 100, kEaseInOut},
        AnimationCase{"BackButton", "", "state_layer_animation", 100, kEaseInOut},
        AnimationCase{"SettingsSwitchRow", "", "state_layer_animation", 100, kEaseInOut},
        AnimationCase{"SettingsSwitchRow", "", "thumb_size_animation", 100, kEaseInOut},
        AnimationCase{"SettingsSwitchRow", "", "thumb_offset_animation", 100, kEaseInOut}),
    [](const auto& instance) { return instance.param.component + "_" + instance.param.animation; });

}  // namespace
}  // namespace vorn::quick_access
