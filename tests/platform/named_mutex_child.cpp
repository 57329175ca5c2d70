// The other process of the named mutex tests. Its first argument chooses what it does:
//   hold NAME                  takes the mutex, says "locked", gives it back when its standard
//                              input ends, then says "released"
//   count NAME FILE ROUNDS     says "ready", waits for the end of its standard input, then opens
//                              the mutex and, ROUNDS times under it, adds one to the number in
//                              FILE; says "done"
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/named_mutex.h"

namespace platform = vorn::platform;

namespace {

int hold(std::string_view name) {
  auto mutex = platform::NamedMutex::create_or_open(name);
  if (!mutex) return 2;
  auto guard = std::move(*mutex).acquire();
  if (!guard) return 3;
  platform::write_stdout("locked\n");
  (void)platform::read_stdin_line();
  { auto released = std::move(*guard); }
  platform::write_stdout("released\n");
  return 0;
}

// Reads and rewrites the file with no lock of its own: only the mutex keeps the rounds apart.
int count(std::string_view name, const std::string& file, long rounds) {
  platform::write_stdout("ready\n");
  (void)platform::read_stdin_line();
  auto mutex = platform::NamedMutex::create_or_open(name);
  if (!mutex) return 2;
  for (long i = 0; i < rounds; ++i) {
    auto guard = mutex->lock();
    if (!guard) return 3;
    long value = 0;
    std::ifstream(file) >> value;
    std::ofstream(file, std::ios::trunc) << value + 1;
  }
  platform::write_stdout("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return hold(argv[2]);
  if (mode == "count" && argc == 5)
    return count(argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
  return 100;
}
