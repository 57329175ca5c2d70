// Renders the quick-access window in a given state, for people to look at and for the screenshot
// comparison test. A state file is JSON: {"color_scheme": "light" | "dark" | "none",
// "properties": {"<root property>": <value>, ...}, "display_override_rows": [{"<field>":
// <value>, ...}, ...], "items": {"<name>": {"<property>": <value>, ...}, ...}, "focus":
// "<name>/<name>...", "expand": "<name>"}. The rows are objects of DisplayOverrideRowData's
// fields; "items" writes a page's own state (a dialog open) into the items of those object
// names, after the root properties. After the window is shown, "focus"
// gives keyboard focus to the item found by that path of object names and "expand" opens the named
// drop-down's list.
//
//   quick_access_screenshot render <state.json> <out.png>
//   quick_access_screenshot compare <state.json> <expected.png>
//
// A compare that finds a difference writes what it rendered to <state>.actual.png in the working
// directory (the test's build directory) and names it.
//
// It shows a real window, so it needs an X display (with_display provides one).
#include <QAbstractItemModel>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <algorithm>
#include <cstdlib>
#include <expected>
#include <iostream>
#include <string>

#include "quick-access/color_scheme.h"
#include "quick_access/quick_access_window.h"

namespace {

using vorn::quick_access::DisplayOverrideRows;
using vorn::quick_access::QuickAccessWindow;
using Scheme = vorn::quick_access_qml::ColorScheme::Scheme;

// The largest difference in any channel that still counts as the same picture: it absorbs
// rounding in font rasterising, never a changed colour or a moved element.
constexpr int kChannelTolerance = 2;

std::expected<QJsonObject, std::string> read_state(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly)) return std::unexpected(std::string("cannot read ") + path);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (!document.isObject())
    return std::unexpected(std::string(path) + ": " + error.errorString().toStdString());
  return document.object();
}

// The rows go in through the root's model, field by field under their role names, so the tool
// holds no list of the fields.
std::expected<void, std::string> apply_rows(QuickAccessWindow& window, const QJsonArray& rows) {
  window.set_display_override_rows(DisplayOverrideRows(static_cast<std::size_t>(rows.size())));
  auto* model = window.window().property("display_override_rows").value<QAbstractItemModel*>();
  if (!model) return std::unexpected(std::string("the window has no display rows model"));
  const QHash<int, QByteArray> roles = model->roleNames();
  for (int row = 0; row < rows.size(); ++row) {
    const QJsonObject fields = rows[row].toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const int role = roles.key(it.key().toUtf8(), -1);
      if (role < 0 || !model->setData(model->index(row, 0), it.value().toVariant(), role))
        return std::unexpected("cannot set display row field " + it.key().toStdString());
    }
  }
  return {};
}

std::expected<void, std::string> apply_state(QuickAccessWindow& window, const QJsonObject& state) {
  const QString scheme = state.value("color_scheme").toString("none");
  if (scheme == "dark")
    window.color_scheme().set_scheme(Scheme::Dark);
  else if (scheme == "light")
    window.color_scheme().set_scheme(Scheme::Light);
  else if (scheme == "none")
    window.color_scheme().set_scheme(Scheme::NotReported);
  else
    return std::unexpected("unknown color_scheme " + scheme.toStdString());

  const QJsonObject properties = state.value("properties").toObject();
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    const QByteArray name = it.key().toUtf8();
    const int index = window.window().metaObject()->indexOfProperty(name.constData());
    QVariant value = it.value().toVariant();
    // JSON numbers arrive as doubles, which a list<int> property does not take.
    if (index >= 0 && it.value().isArray() &&
        window.window().metaObject()->property(index).metaType() ==
            QMetaType::fromType<QList<int>>()) {
      QList<int> numbers;
      for (const QJsonValue& number : it.value().toArray()) numbers.push_back(number.toInt());
      value = QVariant::fromValue(numbers);
    }
    if (index < 0 || !window.window().setProperty(name.constData(), value))
      return std::unexpected("cannot set root property " + name.toStdString());
  }
  return apply_rows(window, state.value("display_override_rows").toArray());
}

// The item under `from` at the end of a path of object names, each found at any depth.
QQuickItem* find_path(QQuickItem* from, const QStringList& path) {
  if (path.isEmpty()) return from;
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == path.front())
      if (QQuickItem* found = find_path(child, path.mid(1))) return found;
    if (QQuickItem* found = find_path(child, path)) return found;
  }
  return nullptr;
}

std::expected<void, std::string> apply_items(QuickAccessWindow& window, const QJsonObject& state) {
  const QJsonObject items = state.value("items").toObject();
  for (auto item = items.begin(); item != items.end(); ++item) {
    QQuickItem* found = find_path(window.window().contentItem(), {item.key()});
    if (!found) return std::unexpected("no item " + item.key().toStdString());
    const QJsonObject properties = item.value().toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
      if (!found->setProperty(it.key().toUtf8().constData(), it.value().toVariant()))
        return std::unexpected("cannot set " + item.key().toStdString() + "." +
                               it.key().toStdString());
  }
  return {};
}

// The steps a state takes in the shown window: focus first, then an open list.
std::expected<void, std::string> interact(QuickAccessWindow& window, const QJsonObject& state) {
  QQuickItem* content = window.window().contentItem();
  if (const QString focus = state.value("focus").toString(); !focus.isEmpty()) {
    QQuickItem* item = find_path(content, focus.split('/'));
    if (!item) return std::unexpected("no item " + focus.toStdString());
    item->forceActiveFocus();
  }
  if (const QString expand = state.value("expand").toString(); !expand.isEmpty()) {
    QQuickItem* item = find_path(content, {expand});
    if (!item || !QMetaObject::invokeMethod(item, "open_list"))
      return std::unexpected("cannot open the list of " + expand.toStdString());
  }
  return {};
}

std::expected<QImage, std::string> render(const char* state_path) {
  auto state = read_state(state_path);
  if (!state) return std::unexpected(state.error());
  auto window = QuickAccessWindow::new_window();
  if (!window) return std::unexpected(window.error().message);
  // Theme is a QML singleton: reached through the root's own imports.
  QQmlExpression theme(qmlContext(&window->window()), &window->window(), "Theme");
  if (QObject* object = theme.evaluate().value<QObject*>())
    object->setProperty("animations_enabled", false);
  else
    return std::unexpected("the root does not see Theme");
  if (auto applied = apply_state(*window, *state); !applied)
    return std::unexpected(applied.error());
  if (auto applied = apply_items(*window, *state); !applied)
    return std::unexpected(applied.error());

  window->window().show();
  QDeadlineTimer deadline(5000);
  while (!window->window().isExposed() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!window->window().isExposed()) return std::unexpected("the window was never exposed");
  if (const qreal ratio = window->window().devicePixelRatio(); ratio != 1.0)
    return std::unexpected("device pixel ratio " + std::to_string(ratio) + ", expected 1");
  if (state->contains("focus") || state->contains("expand")) {
    window->window().requestActivate();
    while (!window->window().isActive() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window->window().isActive()) return std::unexpected("the window was never activated");
    if (auto done = interact(*window, *state); !done) return std::unexpected(done.error());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return window->window().grabWindow().convertToFormat(QImage::Format_RGB32);
}

// Empty when the images match within the tolerance, else what differs.
std::string difference(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size())
    return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
           ", expected " + std::to_string(expected.width()) + "x" +
           std::to_string(expected.height());
  int differing = 0;
  int largest = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                              std::abs(qBlue(a) - qBlue(e))});
      largest = std::max(largest, d);
      if (d > kChannelTolerance) ++differing;
    }
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ by more than " +
         std::to_string(kChannelTolerance) + " (largest difference " + std::to_string(largest) +
         ")";
}

int usage() {
  std::cerr << "usage: quick_access_screenshot render|compare <state.json> <file.png>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string mode = argv[1];
  if (mode != "render" && mode != "compare") return usage();
  // One logical pixel is one picture pixel whatever the display or the environment says.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  QGuiApplication app(argc, argv);
  // A text cursor that blinks would make the picture depend on the moment of the grab.
  QGuiApplication::styleHints()->setCursorFlashTime(0);

  auto image = render(argv[2]);
  if (!image) {
    std::cerr << argv[2] << ": " << image.error() << "\n";
    return 1;
  }
  if (mode == "render") {
    if (!image->save(QString::fromLocal8Bit(argv[3]), "PNG")) {
      std::cerr << "cannot write " << argv[3] << "\n";
      return 1;
    }
    return 0;
  }
  const QImage expected(QString::fromLocal8Bit(argv[3]));
  if (expected.isNull()) {
    std::cerr << "cannot read " << argv[3] << "\n";
    return 1;
  }
  const QString actual = QDir::current().absoluteFilePath(
      QFileInfo(QString::fromLocal8Bit(argv[2])).completeBaseName() + ".actual.png");
  if (const std::string diff = difference(*image, expected.convertToFormat(QImage::Format_RGB32));
      !diff.empty()) {
    std::cerr << argv[3] << ": " << diff << "\n";
    if (image->save(actual, "PNG"))
      std::cerr << "rendered: " << actual.toStdString() << "\n";
    else
      std::cerr << "cannot write " << actual.toStdString() << "\n";
    return 1;
  }
  QFile::remove(actual);  // a picture of an earlier failure would mislead
  return 0;
}
