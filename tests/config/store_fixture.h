/*
 * Gives a store test its own data folder, with helpers that build paths, place files and read them
 * back. Constructing a StoreFolder points LOCALAPPDATA at the scratch folder, so code that looks
 * there finds the same files as the test.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_paths.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vorn::config::test {

using vorn::test::read_bytes;
using vorn::test::write_bytes;

using vorn::test::ScopedEnv;

// A scratch LOCALAPPDATA whose data folder "VORN" does not exist yet.
class StoreFolder {
 public:
  StoreFolder() : appdata_("LOCALAPPDATA", platform::path_to_utf8(scratch_.path())) {}

  std::filesystem::path data() const { return scratch_ / "VORN"; }
  std::filesystem::path file(std::string_view name) const { return data() / name; }
  ConfigPaths paths() const { return {file(kProfilesFileName), file(kLegacyFileName)}; }
  std::string text(std::string_view name) const { return path_text(file(name)); }
  std::string names() const { return vorn::test::folder_names(data()); }
  void put(std::string_view name, std::string_view bytes) const {
    // A write into the folder would fail while it does not exist.
    std::filesystem::create_directories(data());
    write_bytes(file(name), bytes);
  }
  std::string get(std::string_view name) const { return read_bytes(file(name)); }

 private:
  // Must stay declared before appdata_, whose initialiser reads this folder's path.
  vorn::test::ScratchFolder scratch_;
  ScopedEnv appdata_;
};

}  // namespace vorn::config::test
