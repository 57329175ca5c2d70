#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "ui/controller_link.h"

namespace vorn::ui {

// What the test controller received, in order.
struct ReceivedRequest {
  std::string request;  // "RefreshDisplays", "Start", "Stop", "Restart" or "Shutdown"
  std::optional<mapping::StartKind> start_kind;
  std::vector<std::uint32_t> group_ids;
  // Start and Restart: their token; Stop and Shutdown: every token seen so far. Cancelled on
  // arrival?
  std::vector<bool> tokens_cancelled;
};

// A controller thread body on the real channel: it records every request and ends after
// Shutdown (or when every sender is gone). Statuses handed to post() go out through the UI
// handles the thread was started with (the real StatusPoster in run_ui) while it runs.
class TestController {
 public:
  ControllerBody body() {
    return [state = state_](ControllerContext context) {
      {
        std::lock_guard lock(state->mutex);
        state->ui = context.ui.get();
        state->changed.notify_all();
      }
      serve(*state, context);
      std::lock_guard lock(state->mutex);
      state->ui = nullptr;
      state->ended = true;
      state->changed.notify_all();
    };
  }

  // Waits up to five seconds for the thread to run; false when it does not (or no longer) run.
  bool post(controller::ControllerStatus status) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(5),
                             [&] { return state_->ui != nullptr || state_->ended; });
    if (state_->ui == nullptr) return false;
    state_->ui->post(std::move(status));
    return true;
  }

  // The requests once `count` have arrived or five seconds have passed.
  std::vector<ReceivedRequest> wait_for(std::size_t count) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(5),
                             [&] { return state_->received.size() >= count; });
    return state_->received;
  }

  bool ended() {
    std::lock_guard lock(state_->mutex);
    return state_->ended;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReceivedRequest> received;
    controller::ControllerUi* ui = nullptr;
    bool ended = false;
  };

  static void serve(State& state, ControllerContext& context) {
    using Request = mapping::ControllerRequest;
    std::vector<std::shared_ptr<mapping::StartupCancellation>> tokens;
    const auto cancelled = [](const auto& token) { return token && token->cancelled.load(); };
    const auto every_token = [&](ReceivedRequest& got) {
      for (const auto& token : tokens) got.tokens_cancelled.push_back(cancelled(token));
    };
    for (;;) {
      auto message = context.receiver.receive_until(
          core::steady_clock(), core::steady_clock().now() + std::chrono::seconds(30));
      if (!message) return;
      const auto* carried = std::get_if<mapping::ControllerMessage::Request>(&message->value);
      if (carried == nullptr) continue;
      ReceivedRequest got;
      bool shutdown = false;
      std::visit(
          [&](const auto& request) {
            using T = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<T, Request::RefreshDisplays>) {
              got.request = "RefreshDisplays";
            } else if constexpr (std::is_same_v<T, Request::Start>) {
              got.request = "Start";
              got.start_kind = mapping::start_kind(request.kind);
              for (const auto& group : request.groups) got.group_ids.push_back(group.id);
              got.tokens_cancelled.push_back(cancelled(request.cancellation));
              tokens.push_back(request.cancellation);
            } else if constexpr (std::is_same_v<T, Request::Stop>) {
              got.request = "Stop";
              every_token(got);
            } else if constexpr (std::is_same_v<T, Request::Restart>) {
              got.request = "Restart";
              got.tokens_cancelled.push_back(cancelled(request.cancellation));
              tokens.push_back(request.cancellation);
            } else {
              got.request = "Shutdown";
              every_token(got);
              shutdown = true;
            }
          },
          carried->request.value);
      {
        std::lock_guard lock(state.mutex);
        state.received.push_back(std::move(got));
        state.changed.notify_all();
      }
      if (shutdown) return;
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vorn::ui
