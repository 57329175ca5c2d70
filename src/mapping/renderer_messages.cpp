/*
 * Prints the renderer's messages for debugging: kinds that carry a text show it quoted inside the
 * kind's name, the others show the name alone.
 */
#include "mapping/renderer_messages.h"

#include "core/debug_text.h"

namespace vorn::mapping {
namespace {

std::string with_text(std::string_view variant, const std::string& text) {
  return core::debug_wrapper(variant, core::debug_quote(text));
}

}  // namespace

std::string FirstFrameNotice::to_debug() const {
  switch (kind) {
    case Kind::Failed: return with_text("Failed", text);
    case Kind::Retryable: return with_text("Retryable", text);
    // Leaves the switch for the shared return below, so the function ends in a return on every
    // path.
    case Kind::Presented: break;
  }
  return "Presented";
}

std::string RendererExit::to_debug() const {
  // Any kind other than Failed prints as "Retryable".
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

}  // namespace vorn::mapping
