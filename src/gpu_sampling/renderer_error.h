#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::gpu_sampling {

// The error of every renderer operation. The first three kinds mean the capture was lost (the
// session may restart the group); DeviceLost and Failure are fatal.
struct RendererError {
  enum class Kind {
    AccessLost,
    DuplicateOutputAccessDenied,
    OutputUnavailable,
    DeviceLost,
    Failure
  };

  Kind kind = Kind::Failure;
  std::string text;  // empty for DeviceLost

  static RendererError failure(std::string text) { return {Kind::Failure, std::move(text)}; }

  bool capture_lost() const;
  std::string to_display() const;
  // The kind's name and the quoted text in parentheses; DeviceLost alone.
  std::string to_debug() const;
  bool operator==(const RendererError&) const = default;
};

// "HRESULT(0x887A0026)".
std::string hresult_text(std::uint32_t code);

// The one rule by which a failed graphics call becomes an error: logs "<call> failed:
// HRESULT(0x........)" (Warn, "gpu-api") and maps device removal and reset to DeviceLost, a lost
// duplication to AccessLost, a denied IDXGIOutput1::DuplicateOutput to
// DuplicateOutputAccessDenied, and everything else to Failure, each with the logged text.
RendererError gpu_call_error(std::string_view call, std::uint32_t code);

inline constexpr std::uint32_t kDxgiErrorDeviceRemoved = 0x887A0005;
inline constexpr std::uint32_t kDxgiErrorDeviceReset = 0x887A0007;
inline constexpr std::uint32_t kDxgiErrorAccessLost = 0x887A0026;
inline constexpr std::uint32_t kDxgiErrorNotFound = 0x887A0002;
inline constexpr std::uint32_t kEAccessDenied = 0x80070005;
inline constexpr std::uint32_t kEPointer = 0x80004003;

}  // namespace vorn::gpu_sampling
