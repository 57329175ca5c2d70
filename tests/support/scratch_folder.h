/*
 * Gives a test a private folder and helpers to write, read and list files in it. The folder's name
 * joins the process id and a per-process counter, so neither two folders of one process nor those
 * of processes running side by side collide.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_info.h"

namespace vorn::test {

// The names in a folder, sorted and "/"-joined ("" for a missing folder): stray files show.
inline std::string folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> all;
  std::error_code missing;
  // With an error code a missing folder yields the end iterator instead of an exception, so the
  // loop does not run.
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
    all.push_back(entry.path().filename().string());
  std::sort(all.begin(), all.end());
  std::string out;
  for (const auto& name : all) out += (out.empty() ? "" : "/") + name;
  return out;
}

// A fresh empty folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<unsigned> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vorn-test-" + std::to_string(platform::current_process_id()) + "-" +
             std::to_string(counter++));
    // An earlier process with the same id may have left this folder behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  std::string names() const { return folder_names(path_); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the old content; binary mode keeps Windows from turning "\n" into "\r\n".
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vorn::test
