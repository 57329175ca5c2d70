/*
 * Builds the debug text of the renderer's messages and of the rendering options. Kinds that carry
 * a text share one helper; the others return their bare name.
 */
#include "renderer_host/renderer_messages.h"

#include "core/debug_text.h"

namespace vorn::renderer_host {
namespace {

std::string with_text(std::string_view variant, const std::string& text) {
  return core::debug_wrapper(variant, core::debug_quote(text));
}

}  // namespace

std::string FirstFrameNotice::to_debug() const {
  switch (kind) {
    case Kind::Failed: return with_text("Failed", text);
    case Kind::Retryable: return with_text("Retryable", text);
    // With no default label, a compiler can warn when a new kind has no case. A kind that breaks
    // takes the return below.
    case Kind::Presented: break;
  }
  return "Presented";
}

std::string RendererExit::to_debug() const {
  // A plain choice is enough for two kinds; a third would print as Retryable here.
  return with_text(kind == Kind::Failed ? "Failed" : "Retryable", text);
}

std::string FirstFrameResult::to_debug() const {
  switch (kind) {
    case Kind::Ready: return "Ready";
    case Kind::Failed: return with_text("Failed", text);
    case Kind::Retryable: return with_text("Retryable", text);
    case Kind::Cancelled: return "Cancelled";
    case Kind::TimedOut: return "TimedOut";
    case Kind::Disconnected: break;
  }
  return "Disconnected";
}

std::string debug_rendering_options(const config::RenderingOptions& options) {
  // The first option may be unset, so it needs the optional form; the other two are plain flags.
  return core::DebugRecord("RenderingOptions")
      .field("high_performance_sampling",
             core::debug_optional(options.high_performance_sampling,
                                  [](bool on) { return std::string(core::debug_bool(on)); }))
      .field("full_frame_copy", core::debug_bool(options.full_frame_copy))
      .field("static_refresh", core::debug_bool(options.static_refresh))
      .finish();
}

}  // namespace vorn::renderer_host
