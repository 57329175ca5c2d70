/*
 * Checks how failed graphics calls and shader compilations turn into errors, and what text those
 * errors carry. A failed call is both logged and classified, so its tests record the log through
 * an observer while they inspect the returned error. The compilation tests pass in messages and
 * callbacks of their own instead of running the compiler, which lets them choose where a failure
 * occurs and see which entry points were tried.
 */
#include "gpu_sampling/renderer_error.h"

#include <gtest/gtest.h>

#include "gpu_sampling/hlsl_compiler.h"
#include "gpu_sampling/renderer_log.h"
#include "gpu_sampling/shader_texts.h"
#include "support/case_text.h"

namespace vorn::gpu_sampling {
namespace {

using Kind = RendererError::Kind;
using namespace std::string_view_literals;

// Collects log records for one test. The observer captures this, so TearDown must remove it before
// the fixture is destroyed; each test gets a new fixture and hence an empty list.
class RecordedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    set_renderer_log_observer([this](const RendererLogRecord& r) { records_.push_back(r); });
  }
  void TearDown() override { set_renderer_log_observer(nullptr); }
  std::vector<RendererLogRecord> records_;
};

struct CallCase {
  std::string_view call;
  std::uint32_t code;
  Kind kind;
  std::string_view display;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.call << " " << hresult_text(c.code); }

// WithParamInterface is used because TestWithParam also derives from Test, which would give this
// class two Test bases.
class GpuCallError : public RecordedLog, public ::testing::WithParamInterface<CallCase> {};

// The log message keeps the call and code even for a lost device, whose display text names
// neither.
TEST_P(GpuCallError, LogsTheFailureAndMapsItToItsKind) {
  const CallCase& c = GetParam();
  const RendererError error = gpu_call_error(c.call, c.code);
  EXPECT_EQ(error.kind, c.kind);
  EXPECT_EQ(error.to_display(), c.display);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].level, LogLevel::Warn);
  EXPECT_EQ(records_[0].stage, "gpu-api");
  EXPECT_EQ(records_[0].message, std::string(c.call) + " failed: " + hresult_text(c.code));
}

// The kind depends on the call as well as the code: 0x80070005 is DuplicateOutputAccessDenied from
// DuplicateOutput but a plain Failure from CreatePixelShader. Both device-lost codes share one
// text.
INSTANTIATE_TEST_SUITE_P(
    Codes, GpuCallError,
    ::testing::Values(
        CallCase{"IDXGISwapChain::Present", 0x887A0005, Kind::DeviceLost,
                 "D3D11 render device was lost"},
        CallCase{"CreateTexture2D(sampling)", 0x887A0007, Kind::DeviceLost,
                 "D3D11 render device was lost"},
        CallCase{"IDXGIOutputDuplication::AcquireNextFrame", 0x887A0026, Kind::AccessLost,
                 "IDXGIOutputDuplication::AcquireNextFrame failed: HRESULT(0x887A0026)"},
        CallCase{"IDXGIOutput1::DuplicateOutput", 0x80070005, Kind::DuplicateOutputAccessDenied,
                 "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"},
        CallCase{"CreatePixelShader(sampling)", 0x80070005, Kind::Failure,
                 "CreatePixelShader(sampling) failed: HRESULT(0x80070005)"},
        CallCase{"CreateBuffer(sampling)", 0x80070057, Kind::Failure,
                 "CreateBuffer(sampling) failed: HRESULT(0x80070057)"}));

// The debug form escapes quotes inside the text, and an error without text prints as its bare
// kind.
TEST(RendererErrorText, DebugFormNamesTheKind) {
  EXPECT_EQ(RendererError::failure("a \"b\"").to_debug(), "Failure(\"a \\\"b\\\"\")");
  EXPECT_EQ((RendererError{Kind::DeviceLost, {}}).to_debug(), "DeviceLost");
  EXPECT_TRUE((RendererError{Kind::OutputUnavailable, "x"}).capture_lost());
  EXPECT_FALSE(RendererError::failure("x").capture_lost());
}

struct CompileCase {
  std::string_view messages;
  std::string_view expected;
};

// By the compiler's messages: cases with no usable message share their expected text.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << test::case_text(c.messages); }

class CompileFailure : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileFailure, CarriesTheCompilersTrimmedMessageOrTheSystemText) {
  EXPECT_EQ(compile_failure(0x80004005, GetParam().messages, "Unspecified error").text,
            GetParam().expected);
}

// The sv suffix keeps the embedded NULs, which a plain literal would cut off at the first one.
// Spaces, newlines and NULs are trimmed from the ends, and the invalid byte 0xff becomes U+FFFD,
// encoded as ef bf bd. A message of only such trimmed characters, as in the third case, falls back
// to the system text.
INSTANTIATE_TEST_SUITE_P(
    Messages, CompileFailure,
    ::testing::Values(
        CompileCase{"  x.hlsl(3): error X3000\n\0\0"sv,
                    "D3DCompile failed: HRESULT(0x80004005); x.hlsl(3): error X3000"},
        CompileCase{"bad \xff byte\0"sv,
                    "D3DCompile failed: HRESULT(0x80004005); bad \xef\xbf\xbd byte"},
        CompileCase{" \n\0"sv, "D3DCompile failed: HRESULT(0x80004005); Unspecified error"},
        CompileCase{"", "D3DCompile failed: HRESULT(0x80004005); Unspecified error"}));

TEST(CompileProgramSet, TheFirstFailureEndsTheWorkAndIsTheResult) {
  std::vector<std::string> tried;
  const ProgramSet set = compile_program_set(kHighQualityEntryPoints, [&](std::string_view entry) {
    tried.emplace_back(entry);
    if (entry == "vertical_main") {
      // Both returns spell out the same expected type, since the lambda's return type is deduced
      // and must agree.
      return std::expected<Bytecode, RendererError>(
          std::unexpected(RendererError::failure("D3DCompile failed: e")));
    }
    return std::expected<Bytecode, RendererError>(Bytecode{1, 2, 3});
  });
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error().text, "D3DCompile failed: e");
  // The set has a fourth entry, upscale_main, which must not be tried once vertical_main has
  // failed.
  EXPECT_EQ(tried, (std::vector<std::string>{"defringe_main", "horizontal_main", "vertical_main"}));
}

// Each program's bytecode is its own entry name, so the bytes at index 3 show which entry landed
// there.
TEST(CompileProgramSet, KeepsTheProgramsInEntryOrder) {
  const ProgramSet set = compile_program_set(kHighQualityEntryPoints, [](std::string_view entry) {
    return std::expected<Bytecode, RendererError>(Bytecode(entry.begin(), entry.end()));
  });
  ASSERT_TRUE(set.has_value());
  ASSERT_EQ(set->size(), 4u);
  EXPECT_EQ(std::string((*set)[3].begin(), (*set)[3].end()), "upscale_main");
}

}  // namespace
}  // namespace vorn::gpu_sampling
