#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "config/group_config.h"

namespace vorn::renderer_host {

// What a renderer reports while it runs.
struct RendererNotice {
  struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct FrameRate {
    std::uint32_t frames_per_second = 0;
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
  };
  // Desktop duplication reported that the display topology was lost.
  struct TopologyLost {
    friend bool operator==(const TopologyLost&, const TopologyLost&) = default;
  };

  std::variant<Error, FrameRate, TopologyLost> value;

  friend bool operator==(const RendererNotice&, const RendererNotice&) = default;
};

// What the renderer side sends to the thread that waits for its first frame. The waiter acts
// on the first notice only.
struct FirstFrameNotice {
  enum class Kind {
    Failed,     // failed and will not recover by itself
    Retryable,  // failed in a way a new attempt may cure
    Presented,  // a frame was presented while the starter still waited
  };
  Kind kind = Kind::Presented;
  std::string text;  // empty for Presented

  static FirstFrameNotice failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  static FirstFrameNotice retryable(std::string text) { return {Kind::Retryable, std::move(text)}; }
  static FirstFrameNotice presented() { return {Kind::Presented, {}}; }

  // Failed("..."), Retryable("..."), Presented.
  std::string to_debug() const;
  friend bool operator==(const FirstFrameNotice&, const FirstFrameNotice&) = default;
};

// How a failing renderer owner thread ends.
struct RendererExit {
  enum class Kind { Failed, Retryable };
  Kind kind = Kind::Failed;
  std::string text;

  // Failed("...") or Retryable("...").
  std::string to_debug() const;
  friend bool operator==(const RendererExit&, const RendererExit&) = default;
};

// The outcome of one first-frame wait.
struct FirstFrameResult {
  enum class Kind { Ready, Failed, Retryable, Cancelled, TimedOut, Disconnected };
  Kind kind = Kind::Ready;
  std::string text;  // only Failed and Retryable carry one

  // Ready, Failed("..."), Retryable("..."), Cancelled, TimedOut, Disconnected.
  std::string to_debug() const;
  friend bool operator==(const FirstFrameResult&, const FirstFrameResult&) = default;
};

// RenderingOptions { high_performance_sampling: Some(true), full_frame_copy: false, ... }.
std::string debug_rendering_options(const config::RenderingOptions& options);

}  // namespace vorn::renderer_host
