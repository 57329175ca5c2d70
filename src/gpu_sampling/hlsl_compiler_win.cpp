/*
 * Runs D3DCompile and hands its results on as owned bytes or as an error. A failed call passes its
 * messages and the system's text to compile_failure; a successful one has its blob copied into a
 * vector. The text programs are compiled through the same path, entry by entry, on first use.
 */
#include <d3dcompiler.h>
#include <wrl/client.h>

#include <string>

#include "gpu_sampling/hlsl_compiler.h"
#include "gpu_sampling/shader_texts.h"
#include "platform/system_error.h"

namespace vorn::gpu_sampling {

std::expected<Bytecode, RendererError> compile_hlsl(std::string_view source, std::string_view entry,
                                                    std::string_view profile) {
  // D3DCompile takes these as NUL-terminated strings, which a string_view does not promise.
  const std::string entry_c(entry);
  const std::string profile_c(profile);
  Microsoft::WRL::ComPtr<ID3DBlob> code;
  Microsoft::WRL::ComPtr<ID3DBlob> errors;
  const HRESULT hr =
      D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry_c.c_str(),
                 profile_c.c_str(), 0, 0, code.GetAddressOf(), errors.GetAddressOf());
  if (FAILED(hr)) {
    std::string_view messages;
    if (errors) {
      // This view borrows the blob's memory, so `errors` has to outlive the compile_failure call
      // below.
      messages = {static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize()};
    }
    const auto result = static_cast<std::uint32_t>(hr);
    return std::unexpected(
        compile_failure(result, messages, platform::SystemError::win32(result).message()));
  }
  if (!code) return std::unexpected(RendererError::failure("D3DCompile returned no bytecode"));
  const auto* bytes = static_cast<const std::uint8_t*>(code->GetBufferPointer());
  return Bytecode(bytes, bytes + code->GetBufferSize());
}

const ProgramSet& compile_defringe_programs() {
  static const ProgramSet programs =
      compile_program_set(kHighQualityEntryPoints, [](std::string_view entry) {
        return compile_hlsl(high_quality_program_text(), entry, "ps_5_0");
      });
  return programs;
}

}  // namespace vorn::gpu_sampling
