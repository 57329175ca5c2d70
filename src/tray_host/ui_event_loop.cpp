#include "tray_host/ui_event_loop.h"

#include <mutex>
#include <optional>
#include <utility>

namespace vorn::tray_host {
namespace {

// One mutex orders setting up the loop against a shutdown signal, so a signal is either posted
// to the loop or seen by ui_event_loop_set_up, never neither.
std::mutex loop_mutex;
std::optional<UiEventLoop> current_loop;
bool shutdown_pending = false;

}  // namespace

bool ui_event_loop_set_up(UiEventLoop loop) {
  std::lock_guard lock(loop_mutex);
  current_loop = std::move(loop);
  return std::exchange(shutdown_pending, false);
}

void ui_event_loop_ended() {
  std::lock_guard lock(loop_mutex);
  current_loop.reset();
}

bool try_post_to_ui(std::function<void()> task) {
  std::lock_guard lock(loop_mutex);
  return current_loop && current_loop->post(std::move(task));
}

void post_to_ui(std::function<void()> task) { (void)try_post_to_ui(std::move(task)); }

void post_quit_to_ui() {
  std::lock_guard lock(loop_mutex);
  if (current_loop)
    current_loop->post(current_loop->quit_ui_event_loop);
  else
    shutdown_pending = true;
}

}  // namespace vorn::tray_host
