#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system_error.h"
#include "platform/user_security.h"

namespace vorn::platform {

enum class SectionAccess { Read, ReadWrite };

// A mapped view of a named section. Unmapped when destroyed (a failure is ignored).
class SectionView {
 public:
  std::span<std::byte> bytes() const { return {data_, size_}; }

  SectionView(SectionView&&) noexcept;
  SectionView& operator=(SectionView&&) = delete;
  ~SectionView();

 private:
  friend class NamedSection;
  SectionView(std::byte* data, std::size_t size) : data_(data), size_(size) {}
  std::byte* data_;
  std::size_t size_;
};

struct CreatedSection;

// A named block of shared memory, zero-filled when it comes into being. It exists exactly while
// some process holds a handle to it; a killed process releases its handles. Handles are never
// inherited by child processes.
class NamedSection {
 public:
  // Creates the section, or opens it when it exists already (`already_existed` tells which, as
  // ERROR_ALREADY_EXISTS does on Windows; the caller decides what that means).
  static std::expected<CreatedSection, SystemError> create(std::string_view name, std::size_t size,
                                                           const SecurityDescriptor& security);
  // Absent (no holder) is not an error: it is the empty optional.
  static std::expected<std::optional<NamedSection>, SystemError> open(std::string_view name,
                                                                      SectionAccess access);

  std::expected<SectionView, SystemError> map(SectionAccess access, std::size_t size) const;

  NamedSection(NamedSection&&) noexcept;
  NamedSection& operator=(NamedSection&&) noexcept;
  ~NamedSection();  // closes; a close failure is ignored

  struct Handle;

 private:
  explicit NamedSection(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

struct CreatedSection {
  NamedSection section;
  bool already_existed;
};

}  // namespace vorn::platform
