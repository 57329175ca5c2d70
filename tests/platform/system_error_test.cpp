/*
 * Builds errors from Win32 and OS codes and checks their numeric form, display text and debug
 * text.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

namespace vorn::platform {
namespace {

TEST(SystemErrorText, Win32FormShowsTheHresultInUpperCaseHex) {
  const SystemError e = SystemError::win32(5);
  // Code 5 fills the low 16 bits, below the failure bit and the Win32 facility 7: 0x80070000 + 5.
  EXPECT_EQ(e.hresult(), 0x80070005u);
  // The text is the system's own; Windows and Wine word it differently.
  ASSERT_NE(e.message().find("denied"), std::string::npos) << e.message();
  EXPECT_EQ(e.to_display(), e.message() + " (0x80070005)");
  EXPECT_EQ(e.to_debug(), "Error { code: HRESULT(0x80070005), message: \"" + e.message() + "\" }");
}

TEST(SystemErrorText, HresultWithoutSystemTextIsTheCodeAlone) {
  // The top bit is already set, so the value counts as an HRESULT and passes through unchanged.
  const SystemError e = SystemError::win32(0xDEADBEEFu);
  EXPECT_EQ(e.hresult(), 0xDEADBEEFu);
  EXPECT_EQ(e.to_display(), "(0xDEADBEEF)");
}

TEST(SystemErrorText, OsFormEndsWithTheDecimalCode) {
  const SystemError e = SystemError::os(2);
  ASSERT_FALSE(e.message().empty());
  EXPECT_EQ(e.to_display(), e.message() + " (os error 2)");
  EXPECT_EQ(e.to_debug(), "Os { code: 2, kind: NotFound, message: \"" + e.message() + "\" }");
}

}  // namespace
}  // namespace vorn::platform
