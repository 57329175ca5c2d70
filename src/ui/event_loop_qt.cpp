/*
 * Runs the UI loop on Qt: the constructor prepares the application object, the timers and the
 * posting callbacks, run() executes the loop, and end() reports its end to the tray host. Posted
 * tasks and quit requests both travel as queued calls to the application object, so they run in
 * the loop on its thread. The order of construction matters, as the timers and the callbacks need
 * the application object.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <utility>

#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"

#ifdef _WIN32
#include <windows.h>

#include <QStringList>

#include "platform/environment.h"
#endif

namespace vorn::ui {
namespace {

class QtTimers final : public UiTimers {
 public:
  explicit QtTimers(QObject* context) : context_(context) {}
  void start_single_shot(core::Duration delay, std::function<void()> task) override {
    // Rounded up, so 0.2 ms becomes 1 ms and a task is not run early. The context object decides
    // the thread the task runs on, and its destruction drops the task.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), context_,
                       std::move(task));
  }

 private:
  QObject* context_;
};

#ifdef _WIN32
// The elevated tray inherits the user's environment: Qt must load its plugins and QML from the
// program's folder only.
void confine_qt_to_program_folder() {
  for (const char* name :
       {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH", "QML2_IMPORT_PATH"})
    platform::set_env_var(name, std::nullopt);
  // Room for the longest path Windows supports, 32767 characters and the terminator.
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  const QString program = QString::fromWCharArray(path, static_cast<qsizetype>(length));
  // Replaces the whole search list with the folder, which is what stands before the last
  // backslash.
  QCoreApplication::setLibraryPaths({program.left(program.lastIndexOf(QLatin1Char('\\')))});
}
#endif

class QtEventLoop final : public EventLoop {
 public:
  QtEventLoop() {
#ifdef _WIN32
    confine_qt_to_program_folder();
#endif
    // Before any window exists.
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // One application per process: a test that already made one keeps it.
    if (QCoreApplication::instance() == nullptr)
      owned_app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    app_ = QCoreApplication::instance();
    // By default Qt quits when the last window is closed; this loop has to go on without one until
    // a quit is requested.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    timers_ = std::make_unique<QtTimers>(app_);
    QObject* app = app_;
    const bool shutdown_first = tray_host::ui_event_loop_set_up(
        {[app](std::function<void()> task) {
           // Queued even for a post from the UI thread itself, so a task does not run inside the
           // call that posts it. The result tells the poster whether it was queued.
           return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
         },
         [] {
           QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                     Qt::QueuedConnection);
         }});
    registered_ = true;
    // quit() has no effect before exec() has started, so it is queued and waits for the loop.
    if (shutdown_first)
      QMetaObject::invokeMethod(app_, &QCoreApplication::quit, Qt::QueuedConnection);
  }

  ~QtEventLoop() override {
    end();
    timers_.reset();
  }

  std::expected<void, std::string> run() override {
    const int code = QCoreApplication::exec();
    end();
    if (code != 0) return std::unexpected("the event loop ended with code " + std::to_string(code));
    return {};
  }

  UiTimers& timers() override { return *timers_; }

 private:
  void end() {
    // The exchange lets the notice go out once: after run() the destructor finds the flag cleared,
    // and a loop that never ran is reported by the destructor.
    if (std::exchange(registered_, false)) tray_host::ui_event_loop_ended();
  }

  // Only the program's name: its own arguments never reach Qt's option parser.
  int argc_ = 1;
  char name_[10] = "vorn_tray";
  // QGuiApplication keeps using argc and argv after its constructor, so they are members declared
  // before owned_app_ and outlive it.
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> owned_app_;
  QCoreApplication* app_ = nullptr;
  std::unique_ptr<QtTimers> timers_;
  bool registered_ = false;
};

}  // namespace

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  return std::make_unique<QtEventLoop>();
}

}  // namespace vorn::ui
