#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vorn::diagnostics::test {

// A helper process of the tests. Its standard output and error go to one file.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& output);
  ~ChildProcess();  // kills it if it still runs

  bool started() const;
  void kill();
  // The exit code, or -1 when it did not end within `timeout`.
  int wait(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The helper program built beside the test executable.
std::filesystem::path helper_program();

// Polls the file until it contains `text` or `timeout` passes.
bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout);

}  // namespace vorn::diagnostics::test
