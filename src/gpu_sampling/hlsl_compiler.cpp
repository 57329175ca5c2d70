/*
 * Turns the outcome of shader compilation into values: a failed call becomes one readable error,
 * and a list of entry points becomes either all their bytecode or the first error. The compiler
 * itself is passed in as a callable, so nothing here depends on a platform API.
 */
#include "gpu_sampling/hlsl_compiler.h"

#include "core/utf.h"

namespace vorn::gpu_sampling {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

RendererError compile_failure(std::uint32_t code, std::string_view compiler_messages,
                              std::string_view system_text) {
  // The trip through UTF-16 replaces invalid sequences. NULs must go before the trimming, since
  // is_space does not count them and "x\n\0" would keep its newline.
  std::string message = core::utf16_to_utf8(core::utf8_to_utf16(compiler_messages));
  while (!message.empty() && message.back() == '\0') message.pop_back();
  std::size_t begin = 0;
  while (begin < message.size() && is_space(message[begin])) ++begin;
  std::size_t end = message.size();
  while (end > begin && is_space(message[end - 1])) --end;
  message = message.substr(begin, end - begin);
  if (message.empty()) message = system_text;
  return RendererError::failure("D3DCompile failed: " + hresult_text(code) + "; " + message);
}

ProgramSet compile_program_set(
    std::span<const std::string_view> entries,
    const std::function<std::expected<Bytecode, RendererError>(std::string_view)>& compile) {
  std::vector<Bytecode> programs;
  for (std::string_view entry : entries) {
    auto bytecode = compile(entry);
    if (!bytecode) return std::unexpected(std::move(bytecode.error()));
    programs.push_back(std::move(*bytecode));
  }
  return programs;
}

}  // namespace vorn::gpu_sampling
