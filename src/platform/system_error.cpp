/*
 * Builds errors from a code and its system text, looked up at construction, and renders them for
 * users and for debug output. The os_form_ flag picks the rendering, but a set refusal_kind_ takes
 * precedence over it in both renderers.
 */
#include "platform/system_error.h"

#include <cstdio>

#include "core/debug_text.h"

namespace vorn::platform {

SystemError SystemError::win32(std::uint32_t code) {
  return SystemError(code, false, system_message_text(code, true));
}

SystemError SystemError::os(std::uint32_t code) {
  return SystemError(code, true, system_message_text(code, false));
}

SystemError SystemError::last_os() { return os(last_error_code()); }

SystemError SystemError::refusal(const char* kind, std::string text) {
  // Only the pointer kind is stored, so it must outlive the error, as a string literal does.
  return SystemError(0, true, std::move(text), kind);
}

std::uint32_t SystemError::hresult() const {
  // HRESULT_FROM_WIN32: codes that already are HRESULTs (high bit set) pass unchanged.
  if (code_ == 0 || (code_ & 0x80000000u)) return code_;
  // Win32 code 5 becomes 0x80070005.
  return 0x80070000u | (code_ & 0xFFFFu);
}

std::string SystemError::to_display() const {
  if (refusal_kind_ != nullptr) return message_;
  // The longest suffix, "(os error 4294967295)", takes 22 bytes with its terminator.
  char suffix[32];
  if (os_form_)
    std::snprintf(suffix, sizeof suffix, "(os error %u)", code_);
  else
    std::snprintf(suffix, sizeof suffix, "(0x%08X)", hresult());
  // Without a system text the suffix stands alone, with no leading space.
  if (message_.empty()) return suffix;
  return message_ + " " + suffix;
}

std::string SystemError::to_debug() const {
  if (refusal_kind_ != nullptr) {
    return core::DebugRecord("Custom")
        .field("kind", refusal_kind_)
        .field("error", core::debug_quote(message_))
        .finish();
  }
  if (os_form_) {
    return core::DebugRecord("Os")
        .field("code", std::to_string(code_))
        .field("kind", io_error_kind(code_))
        .field("message", core::debug_quote(message_))
        .finish();
  }
  char hr[16];
  std::snprintf(hr, sizeof hr, "0x%08X", hresult());
  return core::DebugRecord("Error")
      .field("code", core::debug_wrapper("HRESULT", hr))
      .field("message", core::debug_quote(message_))
      .finish();
}

}  // namespace vorn::platform
