#pragma once

// The helper program beside the Windows test executable, another process with windows of its
// own; it ends with its handle.

#include <windows.h>

#include <memory>
#include <string>

namespace vorn::window_migration::testing_support {

struct ProcessCloser {
  void operator()(PROCESS_INFORMATION* p) const {
    TerminateProcess(p->hProcess, 0);
    WaitForSingleObject(p->hProcess, 5000);
    CloseHandle(p->hThread);
    CloseHandle(p->hProcess);
    delete p;
  }
};
using Helper = std::unique_ptr<PROCESS_INFORMATION, ProcessCloser>;

// The helper beside this test, started with `argument`; null when it cannot start.
inline Helper start_helper(const std::wstring& argument) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path, length);
  program = program.substr(0, program.find_last_of(L'\\') + 1) + L"window_migration_helper.exe";
  std::wstring command = L"\"" + program + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  auto info = std::make_unique<PROCESS_INFORMATION>();
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, info.get()))
    return nullptr;
  return Helper(info.release());
}

}  // namespace vorn::window_migration::testing_support
