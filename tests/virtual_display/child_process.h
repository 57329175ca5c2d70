#pragma once

// A helper program started by a test, beside the test's own executable, with its standard
// output on a pipe. Test support only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing_support {

class ChildProcess {
 public:
  // Starts `program` (a file name, without ".exe") from the test executable's folder.
  static std::optional<ChildProcess> start(const std::string& program,
                                           const std::vector<std::string>& args);

  // The next line of the child's standard output, without its line break; empty at its end.
  std::string read_line();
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
