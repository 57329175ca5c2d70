// Reading and writing JSON: a 1 MB configuration-like document, a profile store of three
// profiles with 16 groups each and a 10 MB array of numbers and strings. Parsing to a document
// tree is measured beside two peers that are linked into no program: nlohmann's and RapidJSON's
// (with its full-precision number conversion, as ours converts every number exactly).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/profile_store.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

namespace json = vorn::json;

// Builds three JSON texts and times how fast they are parsed and written. Each text is made once,
// on first use, and kept in a function-local static, so the benchmarks given the same document
// number parse identical bytes. The tree parsers pick their text through document_named.
// ReadRecords instead reads document() straight into Group and Screen values through the record
// tables, and the two write benchmarks start from that same text, parsed before their timing
// begins. Throughput is reported through set_bytes after each loop.
struct Screen {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> diagonal_inches;
  std::uint32_t refresh_millihz = 0;
};

// The key names appear here and again in write_value for Screen. Change both together, because
// ReadRecords and WritePretty read back text that write_value produced.
constexpr json::Record kScreen{
    "struct Screen", json::field<&Screen::width>("width"), json::field<&Screen::height>("height"),
    json::field<&Screen::diagonal_inches>("diagonal_inches", json::Presence::Defaulted),
    json::field<&Screen::refresh_millihz>("refresh_millihz")};

json::Status read_value(json::Reader& in, Screen& out) { return kScreen.read(in, out); }

// groups_of_about fills this struct and Screen by position, so reordering members changes which
// value lands where.
struct Group {
  std::uint32_t id = 0;
  std::string target_id;
  bool full_frame_copy = false;
  std::vector<Screen> screens;
};

constexpr json::Record kGroup{
    "struct Group", json::field<&Group::id>("id"), json::field<&Group::target_id>("target_id"),
    json::field<&Group::full_frame_copy>("full_frame_copy", json::Presence::Defaulted),
    json::field<&Group::screens>("screens")};

// A free function in the same namespace as Group, so that argument-dependent lookup can find it
// from the json templates.
json::Status read_value(json::Reader& in, Group& out) { return kGroup.read(in, out); }

void write_value(json::Writer& out, const Screen& screen) {
  out.begin_object();
  out.field("width", screen.width);
  out.field("height", screen.height);
  // Every generated screen has a diagonal, so the benchmarks here do not measure an empty
  // optional.
  out.optional_field("diagonal_inches", screen.diagonal_inches);
  out.field("refresh_millihz", screen.refresh_millihz);
  out.end_object();
}

void write_value(json::Writer& out, const Group& group) {
  out.begin_object();
  out.field("id", group.id);
  out.field("target_id", group.target_id);
  out.field("full_frame_copy", group.full_frame_copy);
  out.field("screens", group.screens);
  out.end_object();
}

// Adds groups until their separately serialised sizes sum to at least `bytes`. The array's own
// brackets and separators are not counted, so the final text comes out somewhat longer than asked.
std::vector<Group> groups_of_about(std::size_t bytes) {
  std::vector<Group> groups;
  std::size_t size = 0;
  for (std::uint32_t id = 0; size < bytes; ++id) {
    // The backslashes, the quote and the tab all need escaping in JSON, so each target_id
    // exercises the escape handling and not just plain runs of characters.
    Group group{id,
                "\\\\?\\DISPLAY#DEL" + std::to_string(id) + "#\"\t{e6f07b5f-ee97-4a90}",
                id % 2 == 0,
                {}};
    // The numbers vary with k and id, so the fractions differ: group 2's second screen is 1921 x
    // 1082 with a diagonal of about 23.902.
    for (std::uint32_t k = 0; k < 4; ++k)
      group.screens.push_back({1920 + k, 1080 + id, 23.8 + k * 0.1 + id * 1e-3, 59951 + k});
    size += json::to_text(group).size();
    groups.push_back(std::move(group));
  }
  return groups;
}

const std::string& document() {
  static const std::string text = json::to_text(groups_of_about(1 << 20));
  return text;
}

const std::string& profile_store() {
  static const std::string text = [] {
    using namespace vorn::config;
    ConfigProfiles store;
    store.active_profile = "home";
    for (const char* id : {"home", "office", "Travel"}) {
      ConfigProfile profile{id, 7, {}};
      for (std::uint32_t group = 0; group < 16; ++group) {
        GroupConfig config;
        config.id = group;
        // Groups 3, 7, 11 and 15 are stream-only and the other twelve are mirrors, so both route
        // shapes appear in every profile.
        if (group % 4 == 3) {
          config.route.value =
              GroupRouteConfig::StreamOnly{{2560, 1440, 27.0, 143998, {16, 9}, Rotation::Deg90}};
        } else {
          config.route.value = GroupRouteConfig::Mirror{"\\\\?\\DISPLAY#GSM5B7F#5&1a2b3c&0&UID" +
                                                        std::to_string(4352 + group)};
          config.rendering.high_performance_sampling = group % 2 == 0;
          config.manual_reference = ManualReference{3840, 2160, 31.5, AspectRatio{16, 9}, {}};
          config.sizing_strategy = SizingStrategy::RoundedScale;
        }
        profile.config.groups.push_back(std::move(config));
      }
      // Group 3 is the first stream-only group.
      profile.config.selected_group_id = 3;
      store.profiles.push_back(std::move(profile));
    }
    return serialize_profiles(store);
  }();
  return text;
}

// Unsigned, signed and float numbers (fractions, exponents) and strings, some with escapes.
const std::string& numbers_and_strings() {
  static const std::string text = [] {
    json::Value::Array elements;
    std::size_t size = 0;
    // A fixed seed gives the same document on every run, which keeps results comparable. It must
    // not be zero: the xorshift steps below would then return zero for ever.
    std::uint64_t seed = 88172645463325252u;
    auto next = [&] {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return seed;
    };
    // The shift binds tighter than the comparison, so the limit is 10 * 1048576 = 10485760 bytes.
    while (size < 10u << 20) {
      const std::uint64_t r = next();
      json::Value value;
      switch (r % 5) {
        // Here r is a multiple of 5, so r % 60 is one of 0, 5, ... 55. The shift stays below 64,
        // and the integers range from full 64-bit values down to about three digits.
        case 0: value = json::Value::unsigned_integer(r >> (r % 60)); break;
        case 1: value = json::Value::signed_integer(-static_cast<std::int64_t>(r >> 40)); break;
        // r >> 11 leaves 53 bits, which a double holds exactly. Scaling by a power of two keeps
        // that exact and gives values from 0 to just under 8192, most with long fractions.
        case 2: value = json::Value::floating(static_cast<double>(r >> 11) * 0x1p-40); break;
        // At most 44 bits times 1e-300, so the nonzero values are tiny, below about 1.8e-287.
        case 3: value = json::Value::floating(static_cast<double>(r >> 20) * 1e-300); break;
        default:
          value = json::Value::string(r % 7 == 0 ? "a \"quoted\" name\tand tab"
                                                 : "monitor-" + std::to_string(r % 100000));
      }
      // The extra 1 stands for the comma after the element.
      size += json::to_text(value, json::Layout::Compact).size() + 1;
      elements.push_back(std::move(value));
    }
    return json::to_text(json::Value::array(std::move(elements)), json::Layout::Compact);
  }();
  return text;
}

const std::string& document_named(std::int64_t index) {
  switch (index) {
    case 0: return document();
    case 1: return profile_store();
    // Any index other than 0 or 1 lands here; the registrations below pass only 0 to 2.
    default: return numbers_and_strings();
  }
}

// Call it after the timing loop, when iterations() is the number of rounds run.
void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// range(0): 0 the configuration-like document, 1 the profile store, 2 numbers and strings.
void ParseTree(benchmark::State& state) {
  // Fetched before the loop, so building the text is not timed.
  const std::string& text = document_named(state.range(0));
  for (auto _ : state) {
    // The tree is destroyed at the end of each round, so freeing it is part of the time, as it is
    // for both peers.
    auto value = json::parse(text);
    if (!value) state.SkipWithError(value.error().to_display().c_str());
    benchmark::DoNotOptimize(value);
  }
  set_bytes(state, text.size());
}

void ParseTreeNlohmann(benchmark::State& state) {
  const std::string& text = document_named(state.range(0));
  for (auto _ : state) {
    // This call throws on a malformed document, so there is no error value to check.
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  set_bytes(state, text.size());
}

void ParseTreeRapidJson(benchmark::State& state) {
  const std::string& text = document_named(state.range(0));
  for (auto _ : state) {
    rapidjson::Document value;
    // This form of Parse copies strings and leaves `text` unchanged, so every round reads the same
    // input.
    value.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    if (value.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    benchmark::DoNotOptimize(value);
  }
  set_bytes(state, text.size());
}

void ReadRecords(benchmark::State& state) {
  for (auto _ : state) {
    auto groups = json::read_document<std::vector<Group>>(document());
    if (!groups) state.SkipWithError(groups.error().to_display().c_str());
    benchmark::DoNotOptimize(groups);
  }
  set_bytes(state, document().size());
}

void WritePretty(benchmark::State& state) {
  // Parsed once outside the timing; the loop measures only writing typed records.
  const auto groups = json::read_document<std::vector<Group>>(document()).value();
  for (auto _ : state) {
    auto text = json::to_text(groups);
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state, document().size());
}

void WriteCompact(benchmark::State& state) {
  const auto value = json::parse(document()).value();
  // The compact text differs in length from document(), so one untimed write supplies the byte
  // count.
  const std::size_t written = json::to_text(value, json::Layout::Compact).size();
  for (auto _ : state) {
    auto text = json::to_text(value, json::Layout::Compact);
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state, written);
}

// DenseRange includes both ends, so each tree parser runs on documents 0, 1 and 2.
BENCHMARK(ParseTree)->ArgName("document")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseTreeRapidJson)->ArgName("document")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseTreeNlohmann)->ArgName("document")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCompact)->Unit(benchmark::kMillisecond);

}  // namespace
