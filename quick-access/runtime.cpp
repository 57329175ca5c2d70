#include "quick-access/runtime.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QString>
#include <array>

namespace vorn::quick_access_qml {

namespace {

std::expected<void, std::string> prepare_once() {
  QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  constexpr std::array kFaces{"Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf"};
  for (const char* face : kFaces) {
    const QString path = QStringLiteral(":/vorn/fonts/") + QString::fromLatin1(face);
    if (QFontDatabase::addApplicationFont(path) < 0)
      return std::unexpected("could not register the embedded font " + path.toStdString());
  }
  QFont font(QStringLiteral("Roboto"));
  font.setPixelSize(14);
  QGuiApplication::setFont(font);
  // The diagnostic records' face is not on every system: a monospace face stands in for it
  // (Debian's fonts-dejavu-core), not the default one.
  QFont::insertSubstitution(QStringLiteral("Cascadia Mono"), QStringLiteral("DejaVu Sans Mono"));
  return {};
}

}  // namespace

std::expected<void, std::string> prepare_runtime() {
  // Qt warns when the style is set again after an engine has loaded the Controls.
  static const std::expected<void, std::string> result = prepare_once();
  return result;
}

void prepare_engine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

}  // namespace vorn::quick_access_qml
