#pragma once

// The desktop monitor: a thread ("vorn-desktop") that watches whether desktop duplication can
// work (the program's desktop is the input desktop, the session is not locked, the machine is
// not suspended), publishes the verdict in the DesktopRevision word and sends the controller a
// Desktop message on every change.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "controller/desktop/desktop_api.h"
#include "mapping/controller_records.h"

namespace vorn::controller::desktop {

// The running monitor. Dropping it stops the thread: signal, join, close.
class DesktopMonitor {
 public:
  DesktopMonitor(DesktopMonitor&&) noexcept = default;
  DesktopMonitor& operator=(DesktopMonitor&&) = delete;
  ~DesktopMonitor();

  const std::shared_ptr<mapping::DesktopRevision>& word() const { return word_; }

 private:
  friend std::expected<DesktopMonitor, std::string> start_desktop_monitor(
      mapping::ControllerSender controller);
  DesktopMonitor(std::shared_ptr<mapping::DesktopRevision> word, api::EventPtr stop,
                 std::shared_ptr<std::atomic<bool>> panicked, std::thread thread);

  std::shared_ptr<mapping::DesktopRevision> word_;
  api::EventPtr stop_;
  std::shared_ptr<std::atomic<bool>> panicked_;
  std::thread thread_;
};

// Starts the monitor and waits until it runs or has failed; a failure inside the thread also
// reaches `controller` as MonitorFailed.
std::expected<DesktopMonitor, std::string> start_desktop_monitor(
    mapping::ControllerSender controller);

}  // namespace vorn::controller::desktop
