#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/system_error.h"

// Writing a file so that readers see either its old content or its new content: a new file
// beside the destination, flushed, then swapped into place in one rename that is written through
// to the disk.

namespace vorn::platform {

// A file this process created, open for writing only and shared for reading, writing and
// deleting with other openers; each step may fail by injection (arm_replace_fault_for_testing).
class NewFile {
 public:
  // Creates the file only when nothing exists under its name (is_already_exists tells that
  // failure apart).
  static std::expected<NewFile, SystemError> create_exclusive(const std::filesystem::path& path);

  std::expected<void, SystemError> write_all(std::string_view bytes);
  // Forces the written data to the disk (FlushFileBuffers, fsync).
  std::expected<void, SystemError> flush_to_disk();
  // Closing ignores failures.
  void close() noexcept { file_.reset(); }

 private:
  explicit NewFile(File file) : file_(std::move(file)) {}
  std::optional<File> file_;
};

// A failed swap. `source_kept` means `from` may hold the only copy of the new content (the
// destination may already be gone), so the caller must not delete it.
struct SwapFailure {
  SystemError error;
  bool source_kept = false;
};

// Moves `from` onto `to` within one folder, replacing a file at `to`, written through to the
// disk. Windows: ReplaceFileW when `to` exists, else MoveFileExW; errors in the Win32 form.
std::expected<void, SwapFailure> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to);
// The same move, refused when anything exists at `to`.
std::expected<void, SwapFailure> move_file_new(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

// Tests: the next call of the chosen step in this process fails with `error` instead of calling
// the system, once. Steps: creating the new file, writing it, flushing it, the swap.
enum class ReplaceStep : std::uint8_t { Create, Write, Flush, Swap };

// The seam of the tests' fault injection (test support's ReplaceFaultScope); no program calls
// these. Arming replaces an armed failure that was not consumed.
void arm_replace_fault_for_testing(ReplaceStep step, SystemError error);
void clear_replace_fault_for_testing();

// Backends: the injected failure of `step`, consumed, when one is armed.
std::optional<SystemError> take_injected_fault(ReplaceStep step);

}  // namespace vorn::platform
