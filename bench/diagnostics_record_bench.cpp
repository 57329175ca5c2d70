// Serialising and reading back one diagnostics log line: the serialisation runs for every
// record logged, the reading for every line the diagnostics views show. Appending one record to
// the log file, lock and rotation included, as every logged event does.
#include <benchmark/benchmark.h>

#include <string>

#include "diagnostics/log_file.h"
#include "diagnostics/logger.h"
#include "diagnostics/record.h"
#include "platform/path_text.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace {

using vorn::diagnostics::Level;
using vorn::diagnostics::Record;

Record typical() {
  Record r;
  r.time = 1765800000123;
  r.local_time = "2025-12-15 13:00:00.123";
  r.level = Level::Info;
  r.module = "renderer";
  r.stage = "present";
  r.mapping_session_id = "4242-3";
  r.message = "frame 1200 presented in 4.1 ms on \\\\?\\DISPLAY#DEL41A2 (\"primary\"), caf\xc3\xa9";
  return r;
}

void ToJson(benchmark::State& state) {
  const Record record = typical();
  for (auto _ : state) {
    auto line = record.to_json();
    benchmark::DoNotOptimize(line);
  }
}

void ToJsonLongMessage(benchmark::State& state) {
  Record record = typical();
  record.message.clear();
  while (record.message.size() < 64 * 1024) record.message += typical().message + '\n';
  for (auto _ : state) {
    auto line = record.to_json();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.message.size()));
}

void ParseLine(benchmark::State& state) {
  const std::string line = typical().to_json();
  for (auto _ : state) {
    auto record = Record::parse_line(line);
    if (!record) state.SkipWithError("line refused");
    benchmark::DoNotOptimize(record);
  }
}

// In a folder of its own, with the named mutex's session folder there too. The file rotates as
// it reaches the size limit, so rotations are counted at their real rate.
void Append(benchmark::State& state) {
  const vorn::test::ScratchFolder dir;
  const vorn::test::ScopedEnv sim_root("VORN_SIM_ROOT",
                                       vorn::platform::path_to_utf8(dir.path() / "sim"));
  std::filesystem::create_directories(dir.path() / "logs");
  vorn::diagnostics::DiagnosticsLog log(dir.path() / "logs" / "vorn.log");
  const Record record = typical();
  for (auto _ : state) {
    if (!log.append(record)) state.SkipWithError("append failed");
  }
}

// One event as the renderer's trace logs it, through the published logger: the record's times,
// its line and the append. The logger is published once and stays, so its folder lives as long as
// the program.
void LogEvent(benchmark::State& state) {
  static const vorn::test::ScratchFolder dir;
  static const vorn::test::ScopedEnv sim_root("VORN_SIM_ROOT",
                                              vorn::platform::path_to_utf8(dir.path() / "sim"));
  static const vorn::test::ScopedEnv data("LOCALAPPDATA", vorn::platform::path_to_utf8(dir.path()));
  if (!vorn::diagnostics::init()) state.SkipWithError("no logger");
  const std::string message =
      "pid=4242 tid=4250 thread=ThreadId(7) IDXGIOutputDuplication::AcquireNextFrame return "
      "result=Ok(())";
  for (auto _ : state)
    vorn::diagnostics::log_event(Level::Info, "renderer", "lifecycle", std::nullopt, message);
}

BENCHMARK(ToJson);
BENCHMARK(ToJsonLongMessage);
BENCHMARK(ParseLine);
BENCHMARK(Append);
BENCHMARK(LogEvent);

}  // namespace
