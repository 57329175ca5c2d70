// The Qt Quick Test runner of the quick-access module: the statically linked module, the
// software scene graph, the Basic style and Roboto as the default font, as the program has them.
#include <QtQml/qqmlextensionplugin.h>

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "quick-access/runtime.h"

Q_IMPORT_QML_PLUGIN(Vorn_QuickAccessPlugin)

class QuickAccessTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    if (auto prepared = vorn::quick_access_qml::prepare_runtime(); !prepared)
      qFatal("%s", prepared.error().c_str());
  }
  void qmlEngineAvailable(QQmlEngine* engine) { vorn::quick_access_qml::prepare_engine(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(quick_access, QuickAccessTestSetup)

#include "quick_test_main.moc"
