// Reading and writing a 1 MB configuration-like document.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace {

namespace json = vorn::json;

struct Screen {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> diagonal_inches;
  std::uint32_t refresh_millihz = 0;
};

constexpr json::Record kScreen{
    "struct Screen", json::field<&Screen::width>("width"), json::field<&Screen::height>("height"),
    json::field<&Screen::diagonal_inches>("diagonal_inches", json::Presence::Defaulted),
    json::field<&Screen::refresh_millihz>("refresh_millihz")};

json::Status read_value(json::Reader& in, Screen& out) { return kScreen.read(in, out); }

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

json::Status read_value(json::Reader& in, Group& out) { return kGroup.read(in, out); }

void write_value(json::Writer& out, const Screen& screen) {
  out.begin_object();
  out.field("width", screen.width);
  out.field("height", screen.height);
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

std::vector<Group> groups_of_about(std::size_t bytes) {
  std::vector<Group> groups;
  std::size_t size = 0;
  for (std::uint32_t id = 0; size < bytes; ++id) {
    Group group{id,
                "\\\\?\\DISPLAY#DEL" + std::to_string(id) + "#\"\t{e6f07b5f-ee97-4a90}",
                id % 2 == 0,
                {}};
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

void ReadGenericValue(benchmark::State& state) {
  for (auto _ : state) {
    auto value = json::parse(document());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void ReadRecords(benchmark::State& state) {
  for (auto _ : state) {
    auto groups = json::read_document<std::vector<Group>>(document());
    if (!groups) state.SkipWithError(groups.error().to_display().c_str());
    benchmark::DoNotOptimize(groups);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void WritePretty(benchmark::State& state) {
  const auto groups = json::read_document<std::vector<Group>>(document()).value();
  for (auto _ : state) {
    auto text = json::to_text(groups);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void WriteCompact(benchmark::State& state) {
  const auto value = json::parse(document()).value();
  for (auto _ : state) {
    auto text = json::to_text(value, json::Layout::Compact);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

BENCHMARK(ReadGenericValue)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCompact)->Unit(benchmark::kMillisecond);

}  // namespace
