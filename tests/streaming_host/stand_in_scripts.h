#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "streaming_host/sunshine_script.h"
#include "support/eventually.h"
#include "support/scratch_folder.h"

namespace vorn::streaming_host::testing {

// A SystemRoot whose System32\WindowsPowerShell\v1.0\powershell.exe is a shell script that
// runs the file after "-File" as a shell script with the remaining arguments, and an installed
// layout app/installer/manage-sunshine-instance.ps1 with a stand-in that answers each action
// (Start, StopAll) from the files <action>.stdout, <action>.stderr and <action>.code of the
// scratch folder, writing standard error first. Each run appends its arguments to "calls" and
// records its powershell argument vector, folder, PATH and PSModulePath as <action>.argv,
// .cwd, .path and .modules. While <action>.hang exists a run waits for the file "release".
// The script's PATH is the system folder's, so it names every program by its absolute path.
class StandInScripts {
 public:
  StandInScripts()
      : saved_root_(platform::env_var("SystemRoot")),
        saved_program_files_(platform::env_var("ProgramFiles")) {
    const auto powershell = system_folder() / "WindowsPowerShell" / "v1.0" / "powershell.exe";
    std::filesystem::create_directories(powershell.parent_path());
    write_program(powershell,
                  "#!/bin/sh\n"
                  "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                      quoted("powershell.argv") +
                      "\n"
                      "while [ \"$1\" != -File ]; do shift; done\n"
                      "shift\n"
                      "script=\"$1\"\n"
                      "shift\n"
                      "exec /bin/sh \"$script\" \"$@\"\n");
    std::filesystem::create_directories(root_ / "app" / "installer");
    const std::string folder = quoted("");
    write_program(script(),
                  "#!/bin/sh\n"
                  "dir=" +
                      folder +
                      "\n"
                      "action=\"$2\"\n"
                      "echo \"$*\" >> \"$dir/calls\"\n"
                      "/bin/mv \"$dir/powershell.argv\" \"$dir/$action.argv\"\n"
                      "pwd > \"$dir/$action.cwd\"\n"
                      "printf '%s' \"$PATH\" > \"$dir/$action.path\"\n"
                      "printf '%s' \"$PSModulePath\" > \"$dir/$action.modules\"\n"
                      "while [ -e \"$dir/$action.hang\" ] && [ ! -e \"$dir/release\" ]; do\n"
                      "  /bin/sleep 0.02\n"
                      "done\n"
                      "[ -e \"$dir/$action.stderr\" ] && /bin/cat \"$dir/$action.stderr\" >&2\n"
                      "[ -e \"$dir/$action.stdout\" ] && /bin/cat \"$dir/$action.stdout\"\n"
                      "code=0\n"
                      "[ -e \"$dir/$action.code\" ] && read code < \"$dir/$action.code\"\n"
                      "echo \"$action\" >> \"$dir/finished\"\n"
                      "exit $code\n");
    platform::set_env_var("SystemRoot", (root_ / "windows").string());
    platform::set_env_var("ProgramFiles", "/programs");
    answer("Start", R"({"ok":true,"port":54321,"pid":4242})");
    answer("StopAll", R"({"ok":true})");
  }
  ~StandInScripts() {
    release();
    platform::set_env_var("SystemRoot", saved_root_);
    platform::set_env_var("ProgramFiles", saved_program_files_);
  }

  ScriptLocations locations() const { return {root_ / "app", std::nullopt}; }
  std::filesystem::path system_folder() const { return root_ / "windows" / "System32"; }
  std::filesystem::path script() const {
    return root_ / "app" / "installer" / "manage-sunshine-instance.ps1";
  }

  void answer(const std::string& action, std::string_view standard_output,
              std::string_view standard_error = "", int exit_code = 0) {
    test::write_bytes(root_ / (action + ".stdout"), standard_output);
    test::write_bytes(root_ / (action + ".stderr"), standard_error);
    test::write_bytes(root_ / (action + ".code"), std::to_string(exit_code) + "\n");
  }
  void hang(const std::string& action) { test::write_bytes(root_ / (action + ".hang"), ""); }
  void release() { test::write_bytes(root_ / "release", ""); }

  // What the runs left behind ("" for a file never written).
  std::string recorded(std::string_view name) const { return test::read_bytes(root_ / name); }

  // Waits (at most 10 seconds of real time) until `lines` runs have finished.
  bool wait_finished(std::size_t lines) const {
    return vorn::test::eventually([&] {
      const std::string text = recorded("finished");
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
  }

 private:
  std::string quoted(std::string_view name) const {
    return "'" + (name.empty() ? root_.path() : root_ / name).string() + "'";
  }
  static void write_program(const std::filesystem::path& path, const std::string& text) {
    test::write_bytes(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  test::ScratchFolder root_;
  std::optional<std::string> saved_root_;
  std::optional<std::string> saved_program_files_;
};

}  // namespace vorn::streaming_host::testing
