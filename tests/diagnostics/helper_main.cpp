// The helper process of the diagnostics tests:
//   hold-lock                 take the diagnostics lock, say "locked", wait to be killed
//   append <tag> <count>      append <count> records "<tag> <i>" to the log
//   append-full <count>       append <count> records whose lines fill a log file each
//   uninitialised             log events without a logger (they go to standard error)
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "diagnostics/log_file.h"
#include "diagnostics/logger.h"
#include "platform/console.h"

namespace diag = vorn::diagnostics;

namespace {

int hold_lock() {
  auto guard = diag::lock();
  if (!guard) {
    vorn::platform::write_stdout("lock failed: " + guard.error().text + "\n");
    return 1;
  }
  vorn::platform::write_stdout("locked\n");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// `size` 0: the message alone; else the message filled up so that the line is `size` bytes.
int append(const std::string& tag, int count, std::size_t size) {
  auto path = diag::log_file_path();
  if (!path) return 2;
  diag::DiagnosticsLog log(*path);
  for (int i = 0; i < count; ++i) {
    diag::Record r;
    r.time = diag::unix_time_ms();
    r.module = "helper";
    r.stage = "append";
    r.message = tag + " " + std::to_string(i);
    if (size != 0) r.message += std::string(size - r.to_json().size() - 1, 'x');
    if (auto appended = log.append(std::move(r)); !appended) {
      vorn::platform::write_stdout("append failed: " + appended.error().text + "\n");
      return 1;
    }
  }
  vorn::platform::write_stdout("done\n");
  return 0;
}

int uninitialised() {
  diag::log_event(diag::Level::Error, "cli", "command", diag::MappingSessionId{4242, 3}, "boom");
  diag::log_event(diag::Level::Info, "cli", "startup", std::nullopt, "not shown");
  diag::log_event(diag::Level::Error, "cli", "command", std::nullopt, "the error text");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold-lock") return hold_lock();
  if (mode == "append" && argc == 4) return append(argv[2], std::stoi(argv[3]), 0);
  if (mode == "append-full" && argc == 3)
    return append("full", std::stoi(argv[2]), diag::DiagnosticsLog::kMaxFileBytes);
  if (mode == "uninitialised") return uninitialised();
  std::fprintf(stderr, "unknown helper mode\n");
  return 64;
}
