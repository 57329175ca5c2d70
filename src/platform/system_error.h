#pragma once

#include <cstdint>
#include <string>

namespace vorn::platform {

// An operating-system failure: its code and the system's message text. It renders in one of
// the two forms the system prints: a failed Win32 call as "<text> (0x8007xxxx)", a failed file,
// process or thread operation as "<text> (os error N)". Callers put their own prefix in front.
class SystemError {
 public:
  // A Win32 error code (GetLastError) or an HRESULT, rendered in the HRESULT form.
  static SystemError win32(std::uint32_t code);
  // The calling thread's last Win32 error. On POSIX this is errno in the os-error form.
  static SystemError last_win32();
  // A file, process or thread failure: errno on POSIX, the Win32 error code on Windows.
  static SystemError os(std::uint32_t code);
  static SystemError last_os();
  // An I/O failure the system did not report: a file this program refuses (a link, a special
  // file, one too large, text that is not UTF-8). `kind` names the I/O error kind
  // ("InvalidInput", ...); it renders as `text` alone, and its code is 0.
  static SystemError refusal(const char* kind, std::string text);

  std::uint32_t code() const { return code_; }
  std::uint32_t hresult() const;
  bool is_os_form() const { return os_form_; }
  const std::string& message() const { return message_; }

  std::string to_display() const;
  std::string to_debug() const;

 private:
  SystemError(std::uint32_t code, bool os_form, std::string message,
              const char* refusal_kind = nullptr)
      : code_(code), os_form_(os_form), message_(std::move(message)), refusal_kind_(refusal_kind) {}

  std::uint32_t code_;
  bool os_form_;
  std::string message_;
  const char* refusal_kind_;  // set for a refusal
};

// Backend: the system's message text for a code, without trailing line breaks; empty if the
// system has none. `win32` selects the Win32 table on POSIX, where simulated calls report
// Win32 codes.
std::string system_message_text(std::uint32_t code, bool win32);
// Backend: the I/O error kind name of an os-form code ("NotFound", "PermissionDenied", ...).
const char* io_error_kind(std::uint32_t code);
// Backend: the thread's last error code (GetLastError, or errno).
std::uint32_t last_error_code();

}  // namespace vorn::platform
