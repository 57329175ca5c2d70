// The launch intro through the facade: real clicks on its choices reach the UI layer's handlers,
// and assistive technology sees only its letters and choices.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPoint>
#include <QQuickItem>
#include <QString>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "quick_access/accessible_tree.h"
#include "quick_access/window_fixture.h"

namespace vorn::quick_access {
namespace {

class LaunchIntro : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    record_every_callback();
    // As the UI layer does, which handles only what the root turns the choices into.
    window().on_launch_intro_declined({});
    window().on_launch_intro_accepted({});
    window().set_launch_intro_visible(true);
    window().set_launch_intro_step(10);
    settle();
  }
  void click(QPoint point) { QTest::mouseClick(&window().window(), Qt::LeftButton, {}, point); }
};

TEST_F(LaunchIntro, EachChoiceReachesItsHandlerOnceAndAClickBesideThemNone) {
  const std::vector<std::pair<QPoint, std::vector<std::string>>> clicks{
      {{192, 380}, {"disable_launch_intro()"}},
      {{192, 470}, {"open_project_home()"}},
      {{192, 100}, {}},  // above the logo
      {{150, 260}, {}},  // on a letter
      {{250, 250}, {}},  // on the tiles
      {{192, 414}, {}},  // between the choices
      {{8, 470}, {}},    // beside the second choice
  };
  for (const auto& [point, reached] : clicks) {
    callbacks_.clear();
    click(point);
    EXPECT_EQ(callbacks_, reached) << "click at " << point.x() << ", " << point.y();
  }
}

TEST_F(LaunchIntro, OnceHiddenThePageBeneathTakesTheClicksAgain) {
  window().set_launch_intro_visible(false);
  settle();
  click({192, 380});
  EXPECT_EQ(callbacks_, std::vector<std::string>{});
  QQuickItem* page = find("MappingPage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(page->isEnabled());
}

TEST_F(LaunchIntro, AssistiveTechnologySeesTheLettersAndTheChoicesOnly) {
  // The page beneath is hidden meanwhile, so the window shows the overlay alone.
  const std::vector<Exposed> seen =
      exposed_below(QAccessible::queryAccessibleInterface(&window().window()));
  using R = QAccessible::Role;
  const QString accept = find("accept_choice")->property("text").toString();
  EXPECT_EQ(seen, (std::vector<Exposed>{
                      {R::StaticText, "O"},
                      {R::StaticText, "O"},
                      {R::StaticText, "O"},
                      {R::StaticText, "V"},
                      {R::StaticText, "V"},
                      {R::StaticText, "V"},
                      {R::Button, "Never show me again this IDIOT logo and fuck off"},
                      {R::Button, accept},
                  }));
  EXPECT_TRUE(accept.startsWith("What a masterpiece this developer design!!!\n"));
}

}  // namespace
}  // namespace vorn::quick_access
