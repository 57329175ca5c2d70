#pragma once

// A program started by a test, with its standard input and output on pipes. Test support only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing_support {

class ChildProcess {
 public:
  static std::optional<ChildProcess> start(const std::string& path,
                                           const std::vector<std::string>& args);
  // The path of a helper program (a file name, without ".exe") in the test executable's folder.
  static std::string beside_this_test(const std::string& program);

  // The next line of the child's standard output, without its line break; empty at its end.
  std::string read_line();
  // Closes the child's standard input: it reads the end of it.
  void close_input();
  // Ends the child at once, as a crash would, and waits until it is gone.
  void kill();

  ChildProcess(ChildProcess&&) noexcept;
  ~ChildProcess();  // kills the child if it still runs

  struct Data;

 private:
  explicit ChildProcess(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

}  // namespace vorn::testing_support
