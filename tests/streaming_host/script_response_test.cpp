/*
 * Feeds made-up process results to the code that interprets a script's answer and checks the port
 * and process ID, or the failure text, that comes out. A table row holds an action, the two output
 * texts and an exit code; outcome() passes them to start_result or stop_all_result and flattens
 * the result to one string, which is compared whole. Two further checks call read_script_response
 * directly, below the level where a false ok or a bad exit code turns into a failure. No process
 * is started and no state is shared between cases.
 */
#include "streaming_host/script_response.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "streaming_host/sunshine_script.h"

namespace vorn::streaming_host {
namespace {

enum class Action { Start, StopAll };

// One row of the table. Rows are built positionally, so a new field has to go at the end or every
// row must change with it.
struct ReplyCase {
  const char* name;
  Action action;
  std::string standard_output;
  std::string standard_error;
  // Signed, so codes with the top bit set show up negative in the text: 0xC0000005 is 3221225477,
  // and minus 4294967296 that gives -1073741819.
  std::int32_t exit_code;
  std::string expected;  // "port P pid N", "stopped", or the failure text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase. The suite has no name generator and numbers its cases, so this output is what ties a
// failing number to a row.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

// Success and failure share one string type here, so a row that should fail but succeeds shows up
// as a plain text difference.
std::string outcome(const ReplyCase& c) {
  // Filled by position: the exit code goes first, although ReplyCase keeps it after the two texts.
  const platform::ProcessOutput output{c.exit_code, c.standard_output, c.standard_error};
  if (c.action == Action::StopAll) {
    const auto stopped = stop_all_result(output);
    return stopped ? "stopped" : stopped.error();
  }
  const auto started = start_result(output);
  // The port and pid are read only when a value is present, and error() only when it is not;
  // swapping the branches would be undefined behaviour.
  return started ? "port " + std::to_string(started->port) + " pid " + std::to_string(started->pid)
                 : started.error();
}

class ScriptReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ScriptReply, GivesExactlyItsResult) { EXPECT_EQ(outcome(GetParam()), GetParam().expected); }

// Stops at the open parenthesis: a refused row appends the parser's message, "): " and the raw
// answer. It is converted to std::string there because a string_view cannot be joined to a literal
// with +.
constexpr std::string_view kInvalid = "Sunshine manager returned invalid JSON (";

// The rows pin an order of precedence. Blank output gives "no result" even with exit code 1, plus
// trimmed standard error if there is any. Text that does not parse is quoted back. After that,
// success needs both ok true and exit code 0; otherwise the message wins over the status, so ok
// true with "late" and code 3 gives "late". Columns count from 1 and mark where parsing stopped:
// in the repeated ok row, 15 is the closing quote of the second key.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScriptReply,
    ::testing::Values(
        // Accepted shapes.
        ReplyCase{"object", Action::Start, R"({"ok":true,"port":54321,"pid":4242})", "", 0,
                  "port 54321 pid 4242"},
        ReplyCase{"keys in any order with message ignored", Action::Start,
                  R"({"message":"fine","pid":7,"port":54348,"ok":true})", "", 0,
                  "port 54348 pid 7"},
        ReplyCase{"array", Action::Start, "[true, 54321, 4242, null]", "", 0,
                  "port 54321 pid 4242"},
        ReplyCase{"array with later values left off", Action::Start, "[true, 54321]", "", 0,
                  "Sunshine manager did not report its process ID"},
        ReplyCase{"array with only ok", Action::StopAll, "[true]", "", 0, "stopped"},
        ReplyCase{"extra keys skipped whatever their value", Action::Start,
                  R"({"ok":true,"extra":{"deep":[1,{"x":null}]},"port":54321,"pid":1,"v":"2"})", "",
                  0, "port 54321 pid 1"},
        ReplyCase{"port null", Action::Start, R"({"ok":true,"port":null,"pid":4242})", "", 0,
                  "Sunshine manager did not report its deployed port"},
        ReplyCase{"pid missing", Action::Start, R"({"ok":true,"port":54321})", "", 0,
                  "Sunshine manager did not report its process ID"},
        ReplyCase{"progress lines and a blank last line", Action::Start,
                  "Deploying instance...\nWARNING: slow disk\r\n"
                  "  {\"ok\":true,\"port\":54321,\"pid\":4242}  \r\n   \n",
                  "", 0, "port 54321 pid 4242"},
        ReplyCase{"ok false with a message", Action::Start,
                  R"({"ok":false,"message":"display not found"})", "", 0, "display not found"},
        ReplyCase{"ok false without a message", Action::Start, R"({"ok":false})", "", 0,
                  "Sunshine manager exited with status 0"},
        ReplyCase{"ok true with exit code 1", Action::Start,
                  R"({"ok":true,"port":54321,"pid":4242})", "", 1,
                  "Sunshine manager exited with status 1"},
        ReplyCase{"exit code with a message", Action::Start, R"({"ok":true,"message":"late"})", "",
                  3, "late"},
        ReplyCase{"exit code with the top bit set", Action::Start, R"({"ok":false})", "",
                  static_cast<std::int32_t>(0xC0000005u),
                  "Sunshine manager exited with status -1073741819"},
        ReplyCase{"stop-all answered with only ok", Action::StopAll, R"({"ok":true})", "", 0,
                  "stopped"},
        ReplyCase{"stop-all failing with a message", Action::StopAll,
                  R"({"ok":false,"message":"access denied"})", "", 0, "access denied"},
        ReplyCase{"stop-all exit status", Action::StopAll, R"({"ok":true})", "",
                  static_cast<std::int32_t>(0x80000000u),
                  "Sunshine cleanup exited with status -2147483648"},
        ReplyCase{"invalid UTF-8 becomes U+FFFD", Action::Start,
                  "{\"ok\":false,\"message\":\"bad \xff byte\"}", "", 0, "bad \xEF\xBF\xBD byte"},
        // Refused answers.
        ReplyCase{"repeated ok", Action::Start, R"({"ok":true,"ok":true,"port":1,"pid":2})", "", 0,
                  std::string(kInvalid) + "duplicate field `ok` at line 1 column 15): " +
                      R"({"ok":true,"ok":true,"port":1,"pid":2})"},
        ReplyCase{"port 70000", Action::Start, R"({"ok":true,"port":70000,"pid":2})", "", 0,
                  std::string(kInvalid) +
                      "invalid value: integer `70000`, expected u16 at line 1 column 23): " +
                      R"({"ok":true,"port":70000,"pid":2})"},
        ReplyCase{"pid beyond 32 bits", Action::Start, R"({"ok":true,"port":1,"pid":4294967296})",
                  "", 0,
                  std::string(kInvalid) +
                      "invalid value: integer `4294967296`, expected u32 at line 1 column 36): " +
                      R"({"ok":true,"port":1,"pid":4294967296})"},
        ReplyCase{"trailing text", Action::StopAll, R"({"ok":true} done)", "", 0,
                  std::string(kInvalid) +
                      "trailing characters at line 1 column 13): " + R"({"ok":true} done)"},
        ReplyCase{"not JSON", Action::StopAll, "Stopped all instances.", "", 0,
                  std::string(kInvalid) +
                      "expected value at line 1 column 1): " + "Stopped all instances."},
        ReplyCase{"ok missing", Action::StopAll, R"({"port":54321})", "", 0,
                  std::string(kInvalid) +
                      "missing field `ok` at line 1 column 14): " + R"({"port":54321})"},
        ReplyCase{"ok of the wrong type", Action::StopAll, R"({"ok":"yes"})", "", 0,
                  std::string(kInvalid) +
                      "invalid type: string \"yes\", expected a boolean at line 1 column 11): " +
                      R"({"ok":"yes"})"},
        // No answer at all.
        ReplyCase{"empty output with standard error", Action::Start, " \r\n", "  boom \n", 0,
                  "Sunshine manager returned no result: boom"},
        ReplyCase{"empty output and standard error", Action::Start, "", " \n", 1,
                  "Sunshine manager returned no result"}));

TEST(ReadScriptResponse, NullsAndMissingKeysAreAbsent) {
  // Port and message are null while pid is left out, and both forms must end as nullopt. An error
  // result would compare unequal, so this also proves that parsing succeeded.
  EXPECT_EQ(read_script_response(R"({"ok":true,"port":null,"message":null})", ""),
            (ScriptResponse{true, std::nullopt, std::nullopt, std::nullopt}));
  // Array values are taken by position: ok, port, pid, message. A false ok is still a valid answer
  // at this level; start_result and stop_all_result are what turn it into a failure.
  EXPECT_EQ(read_script_response(R"([false, null, 12, "why"])", ""),
            (ScriptResponse{false, std::nullopt, 12u, "why"}));
}

}  // namespace
}  // namespace vorn::streaming_host
