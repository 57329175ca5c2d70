#include <windows.h>

#include <array>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/command_line.h"
#include "platform/process_run.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"

namespace vorn::platform {
namespace {

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;  // inheritable: the child's end
};

std::expected<void, SystemError> open_pipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return std::unexpected(SystemError::last_win32());
  pipe.read.reset(read);
  pipe.write.reset(write);
  if (!SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0))
    return std::unexpected(SystemError::last_win32());
  return {};
}

// Reads a pipe until its writer has gone.
void read_to_end(HANDLE pipe, std::string& into) {
  std::array<char, 65536> buffer;
  DWORD n = 0;
  while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
    into.append(buffer.data(), n);
}

// "NAME=value\0...\0\0" in UTF-16.
std::wstring environment_block(const std::vector<EnvironmentVariable>& environment) {
  std::wstring block;
  for (const EnvironmentVariable& variable : environment) {
    block += to_wide(variable.name + "=" + variable.value);
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Lets the child inherit exactly the given handles and no other inheritable handle of this
// process, such as the pipe of a run started at the same time by another thread.
class InheritList {
 public:
  explicit InheritList(std::array<HANDLE, 3> handles) : handles_(handles) {}
  std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, SystemError> attributes() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
      return std::unexpected(SystemError::last_win32());
    list_ = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   sizeof handles_, nullptr, nullptr))
      return std::unexpected(SystemError::last_win32());
    return list;
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  ~InheritList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }

 private:
  std::array<HANDLE, 3> handles_;
  std::unique_ptr<char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<ProcessOutput, SystemError> run_captured(const ProcessRun& run) {
  std::string line = quote_windows_argument(from_wide(run.program.native()));
  for (const std::string& argument : run.arguments) line += " " + quote_windows_argument(argument);
  std::wstring command_line = to_wide(line);
  std::wstring environment = environment_block(run.environment);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
  if (!input) return std::unexpected(SystemError::last_win32());
  Pipe out;
  Pipe err;
  if (auto opened = open_pipe(out); !opened) return std::unexpected(opened.error());
  if (auto opened = open_pipe(err); !opened) return std::unexpected(opened.error());

  InheritList inherited({input.get(), out.write.get(), err.write.get()});
  auto attributes = inherited.attributes();
  if (!attributes) return std::unexpected(attributes.error());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = out.write.get();
  startup.StartupInfo.hStdError = err.write.get();
  startup.lpAttributeList = *attributes;
  // Standard error is read on its own thread while this one reads standard output. The thread
  // exists before the child does, so a failure to create it leaves no child behind.
  ProcessOutput output;
  std::thread error_reader;
  try {
    error_reader = std::thread([&] { read_to_end(err.read.get(), output.standard_error); });
  } catch (const std::system_error&) {
    return std::unexpected(SystemError::os(ERROR_NOT_ENOUGH_MEMORY));
  }
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(
      run.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
      environment.data(), run.working_directory.empty() ? nullptr : run.working_directory.c_str(),
      &startup.StartupInfo, &process);
  const DWORD start_error = GetLastError();
  input.reset();
  out.write.reset();
  err.write.reset();
  if (!started) {
    error_reader.join();  // its pipe has no writer left
    return std::unexpected(SystemError::win32(start_error));
  }
  UniqueHandle thread(process.hThread);
  UniqueHandle child(process.hProcess);

  read_to_end(out.read.get(), output.standard_output);
  error_reader.join();
  // A read that failed before the end leaves no reader, so a child still writing fails instead
  // of blocking the wait below.
  out.read.reset();
  err.read.reset();
  DWORD code = 0;
  if (WaitForSingleObject(child.get(), INFINITE) == WAIT_FAILED ||
      !GetExitCodeProcess(child.get(), &code))
    return std::unexpected(SystemError::last_win32());
  output.exit_code = static_cast<std::int32_t>(code);
  return output;
}

std::vector<EnvironmentVariable> current_environment() {
  std::vector<EnvironmentVariable> out;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    // A name may begin with "=" (the hidden per-drive folders), so the separator is searched
    // from the second character on.
    const auto equals = text.find(L'=', 1);
    if (equals != std::wstring_view::npos)
      out.push_back({from_wide(text.substr(0, equals)), from_wide(text.substr(equals + 1))});
    entry += text.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  return out;
}

}  // namespace vorn::platform
