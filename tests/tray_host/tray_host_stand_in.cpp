// A stand-in for the UI host, for whole-program tests of `vorn ui`, `vorn shutdown` and the
// reload signal until the real UI exists:
//   tray_host_stand_in [--class NAME] [--claim] [--listen] [--hold-ms N]
// --class    the class of its window (default "VornTrayHostWindow"; another class hides it)
// --claim    takes the tray host mutex first; exits with 3 when it already exists
// --listen   starts the shutdown and configuration-reload listeners
// --hold-ms  ends the run after N ms with exit code 4 (default 30000), so no test hangs
// It prints "ready" once set up, then "open", "reload" and "shutdown" lines as requests come.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/parse_int.h"
#include "platform/console.h"
#include "stand_in_window.h"
#include "tray_host/launch_broker.h"
#include "tray_host/signals.h"
#include "tray_host/ui_event_loop.h"

namespace {

using namespace vorn;

struct Options {
  std::string class_name{tray_host::kTrayHostWindowClass};
  bool claim = false;
  bool listen = false;
  std::uint64_t hold_ms = 30000;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--claim") {
      options.claim = true;
    } else if (arg == "--listen") {
      options.listen = true;
    } else if (arg == "--class" && i + 1 < argc) {
      options.class_name = argv[++i];
    } else if (arg == "--hold-ms" && i + 1 < argc) {
      auto value = core::parse_u64(argv[++i]);
      if (!value) return std::nullopt;
      options.hold_ms = *value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int fail(const std::string& message) {
  platform::write_stderr("tray_host_stand_in: " + message + "\n");
  return 1;
}

int run(const Options& options) {
  std::optional<platform::NamedMutexGuard> guard;
  if (options.claim) {
    auto claimed = tray_host::acquire_tray_instance_mutex();
    if (!claimed) return fail(claimed.error());
    if (!*claimed) return 3;
    guard = std::move(*claimed);
  }
  auto message = tray_host::tray_open_message();
  if (!message) return fail(message.error().to_display());
  auto window = tray_host::test_support::StandInWindow::create(options.class_name, *message);
  if (!window) return fail(window.error());
  tray_host::test_support::StandInWindow& loop = **window;
  if (options.listen) {
    if (auto started = tray_host::start_shutdown_listener(); !started) return fail(started.error());
    auto reload = [] { platform::write_stdout("reload\n"); };
    if (auto started = tray_host::start_config_reload_listener({reload}); !started)
      return fail(started.error());
  }
  int exit_code = 0;
  auto quit = [&] {
    platform::write_stdout("shutdown\n");
    loop.quit();
  };
  if (tray_host::ui_event_loop_set_up(
          {[&](std::function<void()> task) { return loop.post(std::move(task)); }, quit}))
    quit();
  std::thread([&loop, &exit_code, hold = options.hold_ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    const bool posted = loop.post([&] {
      exit_code = 4;
      loop.quit();
    });
    // A window that can no longer be reached (its session folder is gone) still ends the run.
    if (!posted) std::_Exit(4);
  }).detach();
  platform::write_stdout("ready\n");
  loop.run([] { platform::write_stdout("open\n"); });
  tray_host::ui_event_loop_ended();
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) return fail("bad arguments");
  return run(*options);
}
