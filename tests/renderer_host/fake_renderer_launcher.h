#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "renderer_host/renderer_launch.h"

namespace vorn::renderer_host::testing_support {

// A launcher whose renderers follow a script, one step per attempt (the last step repeats).
// The first-frame notice is queued, or a disconnecting renderer's sender dropped, before the
// owner thread starts, so the starter's wait sees it in its first slice whatever the manual
// clock does meanwhile.
class FakeRendererLauncher final : public RendererLauncher {
 public:
  struct Step {
    enum class Kind {
      Present,     // first frame presented; runs until asked to stop
      Retryable,   // Retryable notice; the owner thread ends cleanly
      Fail,        // Failed notice; the owner thread ends with `exit_text`
      Hang,        // never presents; runs until asked to stop
      Disconnect,  // the owner thread ends without a notice
      Panic,       // Failed notice, then the owner thread ends abnormally
    };
    Kind kind = Kind::Present;
    std::string text;
    std::string exit_text;                 // Fail: what the owner thread returns
    std::optional<RendererNotice> notice;  // reported to the attempt's gate before the notice

    static Step present(std::optional<RendererNotice> notice = std::nullopt) {
      return {Kind::Present, {}, {}, std::move(notice)};
    }
    static Step retryable(std::string text, std::optional<RendererNotice> notice = std::nullopt) {
      return {Kind::Retryable, std::move(text), {}, std::move(notice)};
    }
    static Step fail(std::string text, std::string exit_text) {
      return {Kind::Fail, std::move(text), std::move(exit_text), std::nullopt};
    }
    static Step hang() { return {Kind::Hang, {}, {}, std::nullopt}; }
    static Step disconnect() { return {Kind::Disconnect, {}, {}, std::nullopt}; }
    static Step panic(std::string text) { return {Kind::Panic, std::move(text), {}, std::nullopt}; }
  };

  explicit FakeRendererLauncher(std::vector<Step> script) : script_(std::move(script)) {}

  // Before the first launch only.
  void set_script(std::vector<Step> script) { script_ = std::move(script); }

  int launches() const { return launches_.load(); }
  std::vector<display::Display> sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
  }

  std::expected<RendererOwnerThread, std::string> launch(RendererStartRequest request) override {
    const int n = launches_.fetch_add(1);
    const Step step = script_[std::min<std::size_t>(n, script_.size() - 1)];
    {
      std::lock_guard lock(mutex_);
      sources_.push_back(request.source);
    }
    if (step.notice) request.event_sink(*step.notice);
    using Kind = Step::Kind;
    switch (step.kind) {
      case Kind::Present: (void)request.first_frame.send(FirstFrameNotice::presented()); break;
      case Kind::Retryable:
        (void)request.first_frame.send(FirstFrameNotice::retryable(step.text));
        break;
      case Kind::Fail:
      case Kind::Panic: (void)request.first_frame.send(FirstFrameNotice::failed(step.text)); break;
      case Kind::Hang: break;
      case Kind::Disconnect: {
        const auto dropped = std::move(request.first_frame);
        break;
      }
    }
    return RendererOwnerThread::start(
        [request = std::move(request), step]() mutable -> RendererOwnerResult {
          switch (step.kind) {
            case Kind::Present:
            case Kind::Hang:
              while (!request.stop->load())
                request.wake->wait_until(core::steady_clock(),
                                         core::steady_clock().now() + std::chrono::seconds(5));
              return {};
            case Kind::Fail: return std::unexpected(step.exit_text);
            case Kind::Panic: throw std::runtime_error("renderer fault");
            case Kind::Retryable:
            case Kind::Disconnect: return {};
          }
          return {};
        });
  }

 private:
  std::vector<Step> script_;
  std::atomic<int> launches_{0};
  mutable std::mutex mutex_;
  std::vector<display::Display> sources_;
};

}  // namespace vorn::renderer_host::testing_support
