#pragma once

#include <functional>

namespace vorn::tray_host {

// The UI event loop as the listener threads see it, set by the UI layer while the loop runs.
struct UiEventLoop {
  // The toolkit's thread-safe post: runs the task later on the UI thread; false when it could
  // not be posted.
  std::function<bool(std::function<void()>)> post;
  // The task that asks the toolkit to quit the event loop.
  std::function<void()> quit_ui_event_loop;
};

// Called by the UI layer once its event loop is set up. Returns true when a shutdown signal
// arrived before: the caller then quits the loop at once, so that no signal is lost.
[[nodiscard]] bool ui_event_loop_set_up(UiEventLoop loop);
// Called by the UI layer when its event loop has ended; later posts are dropped.
void ui_event_loop_ended();

// Posts the task when the event loop is set up: true when the loop took it, false when no loop
// runs (not set up yet, or ended) or the toolkit refused it.
[[nodiscard]] bool try_post_to_ui(std::function<void()> task);
// try_post_to_ui for callers with nothing to do about a refusal: the task is dropped.
void post_to_ui(std::function<void()> task);
// Posts quit_ui_event_loop when the loop is set up; otherwise records the shutdown for
// ui_event_loop_set_up.
void post_quit_to_ui();

}  // namespace vorn::tray_host
