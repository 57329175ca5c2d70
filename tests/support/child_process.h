#pragma once

// A program started by a test. Either its standard input and output are pipes to the test
// (start), or its standard output and error go to one file (start_with_output).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

class ChildProcess {
 public:
  // Standard input and output on pipes; standard error is the test's. Nothing when the program
  // could not be started.
  static std::optional<ChildProcess> start(const std::filesystem::path& program,
                                           const std::vector<std::string>& args);
  // Standard output and error into `output`, created or emptied; standard input is the test's.
  static std::optional<ChildProcess> start_with_output(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args,
                                                       const std::filesystem::path& output);
  // A program built in the test executable's folder, by its name without ".exe".
  static std::filesystem::path beside_this_test(std::string_view program);

  // The next line of the child's standard output, without its line break; empty at its end.
  // Only for a child started with pipes.
  std::string read_line();
  // The child's process id, as the system's calls about processes take it.
  std::uint32_t process_id() const;
  // Closes the child's standard input: it reads the end of it.
  void close_input();
  // Ends the child at once, as a crash would, and waits until it is gone.
  void kill();
  // The exit code (128 + the signal for a POSIX child ended by one), or -1 when the child did
  // not end within `timeout`.
  int wait(std::chrono::milliseconds timeout);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();  // kills the child if it still runs

  struct Data;

 private:
  explicit ChildProcess(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

}  // namespace vorn::test
