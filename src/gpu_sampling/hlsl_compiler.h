#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "gpu_sampling/renderer_error.h"

namespace vorn::gpu_sampling {

using Bytecode = std::vector<std::uint8_t>;
using ProgramSet = std::expected<std::vector<Bytecode>, RendererError>;

// The error of a failed D3DCompile: "D3DCompile failed: HRESULT(0x........); " and the
// compiler's messages (invalid UTF-8 replaced, trailing NULs dropped, white space trimmed), or
// the system's text for the code when the compiler said nothing.
RendererError compile_failure(std::uint32_t code, std::string_view compiler_messages,
                              std::string_view system_text);

// Compiles the entry points in order with `compile`; the first failure ends the work.
ProgramSet compile_program_set(
    std::span<const std::string_view> entries,
    const std::function<std::expected<Bytecode, RendererError>(std::string_view)>& compile);

// Windows build: D3DCompile of `source` at `entry` for `profile`; warnings are discarded.
std::expected<Bytecode, RendererError> compile_hlsl(std::string_view source, std::string_view entry,
                                                    std::string_view profile);

// Windows build: the four pixel programs of the high-quality text (defringe_main,
// horizontal_main, vertical_main, upscale_main), compiled once per process, or the first
// compile error, which every later call receives too.
const ProgramSet& compile_defringe_programs();

}  // namespace vorn::gpu_sampling
