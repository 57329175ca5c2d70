/*
 * Pins down the JSON line format of a Record in both directions, along with level names and
 * mapping session ids. Tests of to_json start from sample() and change one field, then compare the
 * text or parse it back with Record::parse_line. Two parameterized suites cover string escapes and
 * the lines the parser accepts or refuses. Lines written in this format are what the log files
 * hold, so a change that breaks these cases also affects reading existing logs.
 */
#include "diagnostics/record.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/process_info.h"

namespace vorn::diagnostics {
namespace {

// The fixed time and local_time make the JSON predictable; they are plain data here and need not
// agree in the machine's time zone.
Record sample() {
  Record r;
  r.time = 1765800000123;
  r.local_time = "2025-12-15 13:00:00.123";
  r.level = Level::Info;
  r.module = "cli";
  r.stage = "startup";
  r.message = "VORN CLI started";
  return r;
}

TEST(RecordJson, IsOneCompactObjectInTheFixedKeyOrder) {
  EXPECT_EQ(sample().to_json(),
            R"({"time":1765800000123,"local_time":"2025-12-15 13:00:00.123","level":"INFO",)"
            R"("module":"cli","stage":"startup","mapping_session_id":"-",)"
            R"("message":"VORN CLI started"})");
}

// An empty local_time is left out rather than written as "", and the parser must treat the missing
// key as empty, so the round trip gives an equal record.
TEST(RecordJson, EmptyLocalTimeLeavesTheKeyOutAndReadsBackEmpty) {
  Record r = sample();
  r.local_time.clear();
  const std::string json = r.to_json();
  EXPECT_EQ(json.find("local_time"), std::string::npos) << json;
  auto back = Record::parse_line(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, r);
}

// `json` is the expected text between the quotes of the message value, without the quotes
// themselves.
struct EscapeCase {
  std::string message;
  std::string json;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << testing::PrintToString(c.message); }

class RecordEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(RecordEscapes, WritesTheEscapeAndReadsTheTextBack) {
  Record r = sample();
  r.message = GetParam().message;
  const std::string json = r.to_json();
  // The message is the last key, so the expected ending is the escaped text plus the closing quote
  // and brace.
  const std::string tail = ",\"message\":\"" + GetParam().json + "\"}";
  ASSERT_TRUE(json.ends_with(tail)) << json;
  auto back = Record::parse_line(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, RecordEscapes,
    testing::Values(EscapeCase{"say \"hi\" \\ there", R"(say \"hi\" \\ there)"},
                    EscapeCase{"\b\t\n\f\r", R"(\b\t\n\f\r)"},
                    EscapeCase{std::string("\x01\x1f\0", 3), R"(\u0001\u001f\u0000)"},
                    EscapeCase{"a/b \xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80",
                               "a/b \xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80"}));

TEST(RecordJson, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
  Record r = sample();
  r.message = "bad \xff byte";
  // The single bad byte becomes U+FFFD, whose UTF-8 form is EF BF BD, so the line written stays
  // valid UTF-8 and the bytes around it are kept.
  EXPECT_TRUE(r.to_json().ends_with("\"bad \xef\xbf\xbd byte\"}"));
}

// `name` becomes part of the GoogleTest test name, so it must be unique in the suite and use only
// letters, digits and underscores.
struct LineCase {
  const char* name;
  std::string line;
  bool accepted;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ParseLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, AcceptsOnlyWellFormedRecords) {
  EXPECT_EQ(Record::parse_line(GetParam().line).has_value(), GetParam().accepted);
}

// Everything but the time, without braces, so a case can put its own time or extra keys in front.
// It ends with the message value "x", which the lone_surrogate case relies on: it cuts the last
// two characters, x and the quote, and puts its own ending there.
const std::string kFields =
    R"("level":"WARN","module":"m","stage":"s","mapping_session_id":"1-2","message":"x")";

// The time must be a plain unsigned 64-bit integer: 18446744073709551615 is 2^64 - 1 and passes,
// one more fails. Unknown keys are skipped, but their values must still be valid JSON text in
// valid UTF-8 and not nested too deeply, as the 200 brackets show. The array form lists the seven
// values in key order, local_time included. In stage_twice the second "stage" comes from kFields.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLine,
    testing::Values(
        LineCase{"plain", "{\"time\":5," + kFields + "}", true},
        LineCase{"surrounding_whitespace", " \t{\"time\":5," + kFields + "}  ", true},
        LineCase{"extra_key_of_any_kind",
                 "{\"pid\":{\"a\":[1,2.5e3,true,null]},\"time\":5," + kFields + "}", true},
        LineCase{"array_form", R"([7,"","ERROR","m","s","-","x"])", true},
        LineCase{"level_as_object",
                 R"({"time":5,"level":{"DEBUG":null},"module":"m",)"
                 R"("stage":"s","mapping_session_id":"-","message":""})",
                 true},
        LineCase{"largest_time", "{\"time\":18446744073709551615," + kFields + "}", true},
        LineCase{"time_too_large", "{\"time\":18446744073709551616," + kFields + "}", false},
        LineCase{"level_lower_case",
                 R"({"time":5,"level":"info","module":"m","stage":"s",)"
                 R"("mapping_session_id":"-","message":""})",
                 false},
        LineCase{"level_unknown",
                 R"({"time":5,"level":"Warning","module":"m","stage":"s",)"
                 R"("mapping_session_id":"-","message":""})",
                 false},
        LineCase{"negative_time", "{\"time\":-5," + kFields + "}", false},
        LineCase{"fraction_time", "{\"time\":1.5," + kFields + "}", false},
        LineCase{"exponent_time", "{\"time\":1e3," + kFields + "}", false},
        LineCase{"leading_zero_time", "{\"time\":05," + kFields + "}", false},
        LineCase{"no_message",
                 R"({"time":5,"level":"INFO","module":"m","stage":"s",)"
                 R"("mapping_session_id":"-"})",
                 false},
        LineCase{"stage_twice", "{\"time\":5,\"stage\":\"a\"," + kFields + "}", false},
        LineCase{"trailing_value", "{\"time\":5," + kFields + "} {}", false},
        LineCase{"empty_line", "", false}, LineCase{"not_json", "VORN CLI started", false},
        LineCase{"array_too_short", R"([7,"","ERROR","m","s","-"])", false},
        LineCase{"lone_surrogate",
                 "{\"time\":5," + kFields.substr(0, kFields.size() - 2) + "\\ud800\"}", false},
        LineCase{"skipped_lone_surrogate", "{\"pid\":\"\\udc00\",\"time\":5," + kFields + "}",
                 false},
        LineCase{"skipped_invalid_utf8", "{\"pid\":\"\xff\",\"time\":5," + kFields + "}", false},
        LineCase{"too_deep",
                 "{\"pid\":" + std::string(200, '[') + std::string(200, ']') + "," + "\"time\":5," +
                     kFields + "}",
                 false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Level, NamesReadBackExactly) {
  for (Level level : {Level::Debug, Level::Info, Level::Warn, Level::Error})
    EXPECT_EQ(level_from_name(level_name(level)), level);
  // Matching is exact in case: the name must be "ERROR", so "Error" gives no level.
  EXPECT_EQ(level_from_name("Error"), std::nullopt);
}

// Takes one id first, then eight more on eight threads. If the first sequence is 5, the sorted
// others must be 6 to 13, with no gap or duplicate. This needs nothing else in the process to take
// an id meanwhile.
TEST(MappingSessionId, SequenceGrowsByOneWhicheverThreadAsks) {
  const MappingSessionId first = MappingSessionId::new_id();
  EXPECT_EQ(first.process_id, platform::current_process_id());
  std::vector<std::uint64_t> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of a vector that is already at full size, so the
  // writes need no lock; join() makes them visible to the sort.
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = MappingSessionId::new_id().sequence; });
  for (auto& t : threads) t.join();
  // The threads may run in any order, so only the set of numbers is fixed, not which thread got
  // which.
  std::sort(seen.begin(), seen.end());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], first.sequence + 1 + i);
  EXPECT_EQ((MappingSessionId{4242, 3}.to_string()), "4242-3");
}

}  // namespace
}  // namespace vorn::diagnostics
