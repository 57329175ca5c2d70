/*
 * Checks which command lines are accepted and how the others are refused, with one table of cases
 * for the command words and one each for the plan, map and config parsers. Each case pairs
 * arguments with one expected string: the parsers' results pass through outcome(), which prints
 * either the parsed fields through the test's own lambda or the refusal, so a single string
 * comparison covers success and failure alike. The command words go through run_cli() instead, and
 * their table holds refusals alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/config_command.h"
#include "cli/map_command.h"
#include "cli/plan_command.h"

namespace vorn::cli {
namespace {

// A usage error is reduced to one word, so the tables check that it is one but not its text; other
// errors are compared by their full text.
std::string refusal(const CommandError& error) {
  return error.is_usage() ? "usage" : "error: " + error.display();
}

// A parse result as one line: "usage", "error: <display text>" or the parsed fields.
template <class T, class Describe>
std::string outcome(const std::expected<T, CommandError>& result, Describe describe) {
  return result ? describe(*result) : refusal(result.error());
}

std::string join(const std::vector<std::string>& words) {
  std::string text;
  // The separator goes before a word once there is text, so {"Work", "f.json"} gives "Work f.json"
  // and an empty list gives "".
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Tests whether a value is present, not whether it is zero: a hold of 0 prints " hold=0", and a
// missing one prints nothing.
std::string describe_hold(const std::optional<std::uint64_t>& hold_ms) {
  return hold_ms ? " hold=" + std::to_string(*hold_ms) : "";
}

// `name` becomes part of the test's name, so it must be unique within its table and made of
// letters, digits or underscores, as GoogleTest requires.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

std::string case_name(const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; }

class CommandWords : public ::testing::TestWithParam<ParseCase> {};

// run_cli() takes the program name as its first element, so "vorn" goes before the case's words.
// An accepted command would really run here and give "ok".
TEST_P(CommandWords, OnlyAKnownWordWithItsArgumentsFormsACommand) {
  std::vector<std::string> args{"vorn"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const CommandResult result = run_cli(args);
  EXPECT_EQ(result ? "ok" : refusal(result.error()), GetParam().expected);
}

// Only arguments refused before a command runs: nothing here touches the machine.
INSTANTIATE_TEST_SUITE_P(
    Cli, CommandWords,
    ::testing::Values(ParseCase{"NoWord", {}, "usage"},
                      ParseCase{"UnknownWord", {"lists"}, "usage"},
                      ParseCase{"WordInAnotherCase", {"LIST"}, "usage"},
                      ParseCase{"ListWithAnArgument", {"list", "x"}, "usage"},
                      ParseCase{"VersionWithAnArgument", {"--version", "--version"}, "usage"},
                      ParseCase{"ShutdownWithAnArgument", {"shutdown", "now"}, "usage"}),
    case_name);

class PlanArgumentsTable : public ::testing::TestWithParam<ParseCase> {};

// Any action other than Run prints as "validate". An absent hold adds nothing to the text, so the
// expected "run p.json" also proves that no hold was set.
TEST_P(PlanArgumentsTable, ParsesOrRefuses) {
  const auto describe = [](const PlanArguments& a) {
    return std::string(a.action == PlanArguments::Action::Run ? "run " : "validate ") +
           a.plan_file + describe_hold(a.hold_ms);
  };
  EXPECT_EQ(outcome(parse_plan_arguments(GetParam().args), describe), GetParam().expected);
}

// A missing value is an error with its own message, while a repeated or unknown option is plain
// usage. For example, run p.json --hold-ms 5 parses to "run p.json hold=5".
INSTANTIATE_TEST_SUITE_P(
    Plan, PlanArgumentsTable,
    ::testing::Values(
        ParseCase{"NoAction", {}, "usage"}, ParseCase{"UnknownAction", {"check", "p"}, "usage"},
        ParseCase{"ValidateWithoutFile", {"validate"}, "error: plan validate requires a JSON file"},
        ParseCase{"RunWithoutFile", {"run"}, "error: plan run requires a JSON file"},
        ParseCase{"Validate", {"validate", "p.json"}, "validate p.json"},
        ParseCase{"ValidateTakesNoHold", {"validate", "p.json", "--hold-ms", "5"}, "usage"},
        ParseCase{"Run", {"run", "p.json"}, "run p.json"},
        ParseCase{"RunWithHold", {"run", "p.json", "--hold-ms", "5"}, "run p.json hold=5"},
        ParseCase{"HoldWithoutValue",
                  {"run", "p.json", "--hold-ms"},
                  "error: --hold-ms requires a value"},
        ParseCase{"HoldTwice", {"run", "p.json", "--hold-ms", "1", "--hold-ms", "2"}, "usage"},
        ParseCase{"UnknownOption", {"run", "p.json", "--fast"}, "usage"}),
    case_name);

class MapArgumentsTable : public ::testing::TestWithParam<ParseCase> {};

// An absent target prints as "-", which keeps it apart from an empty one.
TEST_P(MapArgumentsTable, ParsesOrRefuses) {
  const auto describe = [](const MapArguments& a) {
    return "target=" + a.target.value_or("-") + describe_hold(a.hold_ms);
  };
  EXPECT_EQ(outcome(parse_map_arguments(GetParam().args), describe), GetParam().expected);
}

// No arguments at all is a valid call, the two options may come in either order, and repeating one
// is refused even when both values are equal, as in HoldTwice.
INSTANTIATE_TEST_SUITE_P(
    Map, MapArgumentsTable,
    ::testing::Values(
        ParseCase{"Nothing", {}, "target=-"},
        ParseCase{"Both", {"--hold-ms", "0", "--target", "D"}, "target=D hold=0"},
        ParseCase{"TargetWithoutValue", {"--target"}, "error: --target requires a display id"},
        ParseCase{"TargetTwice", {"--target", "a", "--target", "b"}, "usage"},
        ParseCase{"HoldTwice", {"--hold-ms", "1", "--hold-ms", "1"}, "usage"},
        ParseCase{"UnknownOption", {"--targets", "a"}, "usage"},
        ParseCase{"BareOperand", {"D"}, "usage"}),
    case_name);

class ConfigArgumentsTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigArgumentsTable, ParsesOrRefuses) {
  const auto describe = [](const ConfigArguments& a) {
    // The action is printed as its enumerator's number, so reordering the enum or inserting into
    // it changes the expected strings below.
    std::string text = std::to_string(static_cast<int>(a.action)) + " [" + join(a.operands) + "]";
    // The flags print in this fixed order whatever order they were given in: --activate --replace
    // still gives " replace activate".
    if (a.replace) text += " replace";
    if (a.activate) text += " activate";
    if (a.force) text += " force";
    return text;
  };
  EXPECT_EQ(outcome(parse_config_arguments(GetParam().args), describe), GetParam().expected);
}

// Actions by number: Path 0, List 1, Show 2, Save 3, Import 4, Export 5, Activate 6, Delete 7,
// Reload 8, SetTarget 9, ClearTarget 10, Reset 11.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigArgumentsTable,
    ::testing::Values(
        ParseCase{"NoSubcommand", {}, "usage"}, ParseCase{"UnknownSubcommand", {"paths"}, "usage"},
        ParseCase{"Path", {"path"}, "0 []"},
        ParseCase{"PathWithAnArgument", {"path", "x"}, "usage"},
        ParseCase{"ReloadWithAnArgument", {"reload", "x"}, "usage"},
        ParseCase{"Reset", {"reset"}, "11 []"}, ParseCase{"ShowActive", {"show"}, "2 []"},
        ParseCase{"ShowOne", {"show", "Work"}, "2 [Work]"},
        ParseCase{"ShowTwo", {"show", "a", "b"}, "usage"},
        ParseCase{"SaveWithoutId", {"save"}, "error: config save requires a profile id"},
        ParseCase{"SaveTwo", {"save", "a", "b"}, "usage"},
        ParseCase{
            "SetTargetWithoutId", {"set-target"}, "error: config set-target requires a display id"},
        ParseCase{"DeleteOne", {"delete", "Work"}, "7 [Work]"},
        ParseCase{"ImportWithoutId", {"import"}, "error: config import requires a profile id"},
        ParseCase{"ImportWithoutFile",
                  {"import", "Work"},
                  "error: config import requires a JSON file path"},
        ParseCase{"ImportFlagsInAnyOrder",
                  {"import", "Work", "f.json", "--activate", "--replace"},
                  "4 [Work f.json] replace activate"},
        ParseCase{"ImportRefusesForce", {"import", "Work", "f.json", "--force"}, "usage"},
        // A flag in an operand's place is the operand, as the file name "--replace" would be.
        ParseCase{"ImportFlagAsId",
                  {"import", "--replace"},
                  "error: config import requires a JSON file path"},
        ParseCase{"ExportWithoutFile",
                  {"export", "Work"},
                  "error: config export requires a JSON file path"},
        ParseCase{"Export", {"export", "Work", "f.json"}, "5 [Work f.json]"},
        ParseCase{"ExportForce", {"export", "Work", "f.json", "--force"}, "5 [Work f.json] force"},
        ParseCase{"ExportForceTwice", {"export", "Work", "f.json", "--force", "--force"}, "usage"},
        ParseCase{"ExportRefusesReplace", {"export", "Work", "f.json", "--replace"}, "usage"},
        // An argument past a subcommand's operands is the usage, whatever it is.
        ParseCase{"SaveWithStrayOption", {"save", "a", "--force"}, "usage"}),
    case_name);

}  // namespace
}  // namespace vorn::cli
