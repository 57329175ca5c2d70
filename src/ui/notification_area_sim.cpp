#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <memory>

#include "sim/windows.h"
#include "ui/notification_area.h"
#include "ui/tray_actions.h"
#include "win32_taskbar_meter/taskbar_meter.h"

namespace vorn::ui {
namespace {

// Runs the UI thread's simulated window messages (the host window's) in the Qt loop, as Qt's
// dispatcher runs the thread's Win32 messages on Windows. One pump per application.
std::expected<void, std::string> pump_simulated_messages() {
  static QPointer<QSocketNotifier> pump;
  if (pump) return {};
  auto signal = sim::ThreadInputSignal::create();
  if (!signal) return std::unexpected(signal.error().to_display());
  std::shared_ptr<sim::ThreadInputSignal> held = std::move(*signal);
  pump =
      new QSocketNotifier(held->descriptor(), QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(pump, &QSocketNotifier::activated, pump, [held] {
    held->acknowledge();
    while (auto message = sim::peek_message(0, 0, 0, sim::win32::kPmRemove)) {
      (void)sim::translate_message(*message);
      (void)sim::dispatch_message(*message);
    }
  });
  return {};
}

}  // namespace

std::expected<std::optional<tray_host::TrayHostHandle>, std::string> start_notification_area(
    const UiContext& context) {
  if (auto pumped = pump_simulated_messages(); !pumped)
    return std::unexpected(std::move(pumped.error()));
  auto started = tray_host::start_tray(tray_host::system_tray_shell(), tray_action_sink(context),
                                       win32_taskbar_meter::start_taskbar_meter);
  if (!started) return std::unexpected(std::move(started.error()));
  return std::optional<tray_host::TrayHostHandle>(std::move(*started));
}

}  // namespace vorn::ui
