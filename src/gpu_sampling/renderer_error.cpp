/*
 * Classifies failed graphics calls and renders the resulting errors as text. The kind chosen in
 * gpu_call_error decides whether capture_lost reports a lost capture, and DeviceLost carries no
 * text, so both text methods treat it separately.
 */
#include "gpu_sampling/renderer_error.h"

#include <cstdio>

#include "core/debug_text.h"
#include "gpu_sampling/renderer_log.h"

namespace vorn::gpu_sampling {
namespace {

std::string_view kind_name(RendererError::Kind kind) {
  switch (kind) {
    case RendererError::Kind::AccessLost: return "AccessLost";
    case RendererError::Kind::DuplicateOutputAccessDenied: return "DuplicateOutputAccessDenied";
    case RendererError::Kind::OutputUnavailable: return "OutputUnavailable";
    case RendererError::Kind::DeviceLost: return "DeviceLost";
    case RendererError::Kind::Failure: return "Failure";
  }
  // Reached only by a value outside the enumerators.
  return "Failure";
}

}  // namespace

bool RendererError::capture_lost() const {
  return kind == Kind::AccessLost || kind == Kind::DuplicateOutputAccessDenied ||
         kind == Kind::OutputUnavailable;
}

std::string RendererError::to_display() const {
  return kind == Kind::DeviceLost ? "D3D11 render device was lost" : text;
}

std::string RendererError::to_debug() const {
  if (kind == Kind::DeviceLost) return "DeviceLost";
  return core::debug_wrapper(kind_name(kind), core::debug_quote(text));
}

std::string hresult_text(std::uint32_t code) {
  // The longest result is 19 characters plus the terminator, so 24 bytes are enough.
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "HRESULT(0x%08X)", static_cast<unsigned>(code));
  return buffer;
}

RendererError gpu_call_error(std::string_view call, std::uint32_t code) {
  std::string text = std::string(call) + " failed: " + hresult_text(code);
  // Logged before the kind is chosen, because DeviceLost drops the text and the log then holds the
  // only record of the call and code.
  log_renderer(LogLevel::Warn, "gpu-api", text);
  if (code == kDxgiErrorDeviceRemoved || code == kDxgiErrorDeviceReset) {
    return {RendererError::Kind::DeviceLost, {}};
  }
  if (code == kDxgiErrorAccessLost) return {RendererError::Kind::AccessLost, std::move(text)};
  // The call name must match exactly; the same code from another call becomes a plain Failure.
  if (code == kEAccessDenied && call == "IDXGIOutput1::DuplicateOutput") {
    return {RendererError::Kind::DuplicateOutputAccessDenied, std::move(text)};
  }
  return RendererError::failure(std::move(text));
}

}  // namespace vorn::gpu_sampling
