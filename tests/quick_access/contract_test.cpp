/*
 * Checks the compiled facade against the QML root it loads. Two fixture tests read a freshly
 * created window, while the two RootCheck tests call QuickAccessWindow::new_window themselves and
 * expect an error value instead of a window. The mismatch test takes the real root's text, breaks
 * it in memory and writes it to a scratch folder, so it depends on the exact wording of the
 * declarations it replaces.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>

#include "quick_access/printers.h"
#include "quick_access/quick_access_window.h"
#include "quick_access/window_fixture.h"
#include "support/scratch_folder.h"

namespace vorn::quick_access {

namespace {

using RootContract = WindowFixture;

// Expanded for each entry of the property list, so a property added there is tested without
// touching this test. The streamed name tells which one failed.
#define VORN_EXPECT_INITIAL(name, cpp_type, initial) \
  EXPECT_EQ(window().get_##name(), cpp_type(initial)) << #name;

TEST_F(RootContract, EveryPropertyStartsAtItsDeclaredValue) {
  VORN_QUICK_ACCESS_PROPERTIES(VORN_EXPECT_INITIAL);
}

#undef VORN_EXPECT_INITIAL

TEST_F(RootContract, TextsCarryTheirTypographicCharacters) {
  EXPECT_EQ(window().get_planned_resolution_text(), "3840 \xC3\x97 2160");
  EXPECT_EQ(window().get_planned_mode_text(), "Driver \xC2\xB7 240 Hz");
}

// The real root with one fault of each kind the start-up check knows.
std::string broken_root_text() {
  // QFile opens resources by a path that starts with ":", while the QML engine takes the "qrc:"
  // form of the same address.
  QFile file(QString::fromLatin1(quick_access_qml::kRootUrl).replace("qrc:", ":"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::string text = file.readAll().toStdString();
  const auto replace = [&](const std::string& from, const std::string& to) {
    // Replaces the first match only. A declaration reworded in the real root fails here by its
    // text, rather than leaving a fault out unnoticed.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("property int pending_remove_group:", "property real pending_remove_group:");
  replace("property string status_detail:", "readonly property string status_detail:");
  replace("property string manual_width_text:", "property string manual_widht_text:");
  replace("signal hide_window()", "signal hide_windw()");
  replace("signal remove_group(int group_index)", "signal remove_group(string group_index)");
  return text;
}

TEST(RootCheck, ARootThatDiffersFailsTheCreationNamingEachFault) {
  test::ScratchFolder folder;
  const auto path = folder.path() / "QuickAccessWindow.qml";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // window loads it.
  std::ofstream(path) << broken_root_text();
  const std::string url =
      QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();

  auto window = QuickAccessWindow::new_window(url);
  ASSERT_FALSE(window.has_value());
  // The whole message is compared, so the order counts too: faults in properties come before those
  // in callbacks.
  EXPECT_EQ(
      window.error().message,
      "the quick-access window does not match its contract: property pending_remove_group is "
      "double, expected int; property status_detail is read-only; property manual_width_text is "
      "missing; callback hide_window is missing; callback remove_group(QString), expected "
      "remove_group(int)");
}

TEST(RootCheck, ARootThatDoesNotLoadIsTheCreationsError) {
  auto window = QuickAccessWindow::new_window("qrc:/no/such/QuickAccessWindow.qml");
  ASSERT_FALSE(window.has_value());
  EXPECT_TRUE(window.error().message.starts_with("could not load the quick-access window: "))
      << window.error().message;
}

}  // namespace
}  // namespace vorn::quick_access
