/*
 * Starts child processes with CreateProcessW and keeps each one's process handle and pipe ends in
 * a Data object owned by the handle. The open process handle is what waiting, killing and reading
 * the exit code rely on, and all of them still work after the child has ended. Both ways of
 * starting prepare inheritable handles for the child and close the test's copies straight after
 * the launch. Destroying or assigning over a handle kills a child that still runs.
 */
#include <windows.h>

#include "platform/command_line.h"
#include "platform/process_info.h"
#include "platform/win_text.h"
#include "support/child_process.h"

namespace vorn::test {
namespace {

// Accepts both values that mean no handle, null and INVALID_HANDLE_VALUE. Setting null afterwards
// makes a repeated close harmless.
void close_handle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// Starts `program` with the given standard handles, which must be inheritable; the child's
// process handle, or null.
HANDLE spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
             HANDLE input, HANDLE output, HANDLE error) {
  // Windows passes one command line instead of an argument list, so each part is quoted and joined
  // with spaces. The program comes first, where the child expects its own name.
  std::string command = platform::quote_windows_argument(platform::from_wide(program.native()));
  for (const std::string& a : args) command += " " + platform::quote_windows_argument(a);
  // CreateProcessW may write into this buffer, so it has to be a modifiable string.
  std::wstring command_line = platform::to_wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION info{};
  // TRUE turns on handle inheritance, without which the standard handles set above would mean
  // nothing in the child.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &info))
    return nullptr;
  // Only the process handle is needed later; the caller owns it and has to close it.
  CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

struct ChildProcess::Data {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE in = nullptr;

  ~Data() {
    close_handle(out);
    close_handle(in);
    close_handle(process);
  }
};

std::filesystem::path ChildProcess::beside_this_test(std::string_view program) {
  const auto self = platform::executable_path().value_or("");
  return std::filesystem::path(platform::to_wide(self)).parent_path() /
         platform::to_wide(std::string(program) + ".exe");
}

std::optional<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  // CreatePipe applies these attributes to both ends, so the test's ends are taken out of
  // inheritance further down.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto data = std::make_unique<Data>();
  HANDLE child_out = nullptr;
  HANDLE child_in = nullptr;
  if (!CreatePipe(&data->out, &child_out, &inheritable, 0)) return std::nullopt;
  if (!CreatePipe(&child_in, &data->in, &inheritable, 0)) {
    close_handle(child_out);
    return std::nullopt;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(data->out, HANDLE_FLAG_INHERIT, 0);
  // A child that inherited the write end of its own input would keep that pipe open, and
  // close_input() would not let it read the end.
  SetHandleInformation(data->in, HANDLE_FLAG_INHERIT, 0);
  data->process = spawn(program, args, child_in, child_out, GetStdHandle(STD_ERROR_HANDLE));
  // While the test held its own copy of the child's output end, read_line() would block after the
  // child's exit instead of ending.
  close_handle(child_out);
  close_handle(child_in);
  if (data->process == nullptr) return std::nullopt;
  return ChildProcess(std::move(data));
}

std::optional<ChildProcess> ChildProcess::start_with_output(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args,
                                                            const std::filesystem::path& output) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // The sharing flags let the test open the file while the child still writes to it.
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return std::nullopt;
  auto data = std::make_unique<Data>();
  // Output and error use the same handle and so one file position: their text follows on instead
  // of overwriting.
  data->process = spawn(program, args, GetStdHandle(STD_INPUT_HANDLE), out, out);
  close_handle(out);
  if (data->process == nullptr) return std::nullopt;
  return ChildProcess(std::move(data));
}

std::string ChildProcess::read_line() {
  std::string line;
  char c;
  DWORD n = 0;
  // ReadFile fails once the child's end is closed and the pipe is empty, which ends the last line.
  while (ReadFile(data_->out, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
    // Drops the carriage return of a Windows line end, and one inside the line too: "a\rb\r\n"
    // gives "ab".
    if (c != '\r') line += c;
  }
  return line;
}

void ChildProcess::close_input() { close_handle(data_->in); }

std::uint32_t ChildProcess::process_id() const { return GetProcessId(data_->process); }

void ChildProcess::kill() {
  if (WaitForSingleObject(data_->process, 0) == WAIT_OBJECT_0) return;
  // 137 is 128 + 9, the code a POSIX child reports after SIGKILL, so tests see the same value on
  // both systems.
  TerminateProcess(data_->process, 137);
  // TerminateProcess only begins the ending, so this wait makes sure that the child is gone on
  // return.
  WaitForSingleObject(data_->process, INFINITE);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(data_->process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(data_->process, &code);
  // Codes above the int range turn negative: 0xC0000005, an access violation, is returned as
  // -1073741819.
  return static_cast<int>(code);
}

ChildProcess::ChildProcess(std::unique_ptr<Data> data) : data_(std::move(data)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // The destructor of Data only closes handles, which does not end a process, so the old child is
  // killed before its data is replaced.
  if (data_) kill();
  data_ = std::move(other.data_);
  return *this;
}
ChildProcess::~ChildProcess() {
  if (data_) kill();
}

}  // namespace vorn::test
