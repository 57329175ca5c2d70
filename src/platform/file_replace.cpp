/*
 * Creates, writes and flushes a new file, asking before each step whether a test has armed a
 * failure for it. One process-wide slot holds at most one armed fault, and a mutex guards every
 * access to it. An armed fault replaces the real call, so the file system is not touched by that
 * step.
 */
#include "platform/file_replace.h"

#include <mutex>

namespace vorn::platform {
namespace {

struct ArmedFault {
  ReplaceStep step;
  SystemError error;
};

std::mutex& fault_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<ArmedFault>& armed_fault() {
  static std::optional<ArmedFault> fault;
  return fault;
}

}  // namespace

void arm_replace_fault_for_testing(ReplaceStep step, SystemError error) {
  std::lock_guard lock(fault_mutex());
  armed_fault() = ArmedFault{step, std::move(error)};
}

void clear_replace_fault_for_testing() {
  std::lock_guard lock(fault_mutex());
  armed_fault().reset();
}

std::optional<SystemError> take_injected_fault(ReplaceStep step) {
  std::lock_guard lock(fault_mutex());
  auto& fault = armed_fault();
  // A fault armed for another step stays armed until that step comes.
  if (!fault || fault->step != step) return std::nullopt;
  // Moved out before reset() destroys the stored error.
  SystemError error = std::move(fault->error);
  fault.reset();
  return error;
}

std::expected<NewFile, SystemError> NewFile::create_exclusive(const std::filesystem::path& path) {
  if (auto fault = take_injected_fault(ReplaceStep::Create)) return std::unexpected(*fault);
  auto file = File::create_new(path);
  if (!file) return std::unexpected(file.error());
  return NewFile(std::move(*file));
}

// Must not be called after close(), which empties file_; the same holds for flush_to_disk().
std::expected<void, SystemError> NewFile::write_all(std::string_view bytes) {
  if (auto fault = take_injected_fault(ReplaceStep::Write)) return std::unexpected(*fault);
  return file_->write_all(bytes);
}

std::expected<void, SystemError> NewFile::flush_to_disk() {
  if (auto fault = take_injected_fault(ReplaceStep::Flush)) return std::unexpected(*fault);
  return file_->flush_to_disk();
}

}  // namespace vorn::platform
