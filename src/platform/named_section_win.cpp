/*
 * Implements named shared memory with Win32 file mapping objects. create and open wrap the raw
 * mapping handle in a Handle, and map turns that handle into a SectionView, whose destructor
 * unmaps it. Windows itself tracks who holds a section, so there are no leftovers to detect or
 * remove here.
 */
#include <windows.h>

#include "platform/named_section.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"

namespace vorn::platform {

struct NamedSection::Handle {
  UniqueHandle handle;
};

namespace {

DWORD map_access(SectionAccess access) {
  return access == SectionAccess::Read ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE;
}

}  // namespace

std::expected<CreatedSection, SystemError> NamedSection::create(
    std::string_view name, std::size_t size, const SecurityDescriptor& security) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), security.native(), FALSE};
  const auto size64 = static_cast<unsigned long long>(size);
  // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a file on disk. The
  // size is passed as two 32-bit halves: 5 GiB (0x140000000) gives high 1 and low 0x40000000. If
  // the name exists already, Windows keeps that section's size and ignores this one.
  HANDLE handle = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE,
                                     static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                     to_wide(name).c_str());
  if (handle == nullptr) return std::unexpected(SystemError::last_win32());
  // The call succeeds for an existing section as well, and only the last error tells the two cases
  // apart, so it must be read before another call changes it.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return CreatedSection{NamedSection(std::unique_ptr<Handle>(new Handle{UniqueHandle(handle)})),
                        existed};
}

std::expected<std::optional<NamedSection>, SystemError> NamedSection::open(std::string_view name,
                                                                           SectionAccess access) {
  HANDLE handle = OpenFileMappingW(map_access(access), FALSE, to_wide(name).c_str());
  if (handle == nullptr) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return std::unexpected(SystemError::last_win32());
  }
  return NamedSection(std::unique_ptr<Handle>(new Handle{UniqueHandle(handle)}));
}

std::expected<SectionView, SystemError> NamedSection::map(SectionAccess access,
                                                          std::size_t size) const {
  // FILE_MAP_WRITE alone gives a view that can also be read. The handle needs matching rights: a
  // section opened for Read cannot be mapped ReadWrite.
  const DWORD desired = access == SectionAccess::Read ? FILE_MAP_READ : FILE_MAP_WRITE;
  void* data = MapViewOfFile(handle_->handle.get(), desired, 0, 0, size);
  if (data == nullptr) return std::unexpected(SystemError::last_win32());
  return SectionView(static_cast<std::byte*>(data), size);
}

SectionView::SectionView(SectionView&& other) noexcept : data_(other.data_), size_(other.size_) {
  // Leaves the moved-from view with nothing to unmap, so the mapping is released once.
  other.data_ = nullptr;
}

SectionView::~SectionView() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

NamedSection::NamedSection(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NamedSection::NamedSection(NamedSection&&) noexcept = default;
NamedSection& NamedSection::operator=(NamedSection&&) noexcept = default;
NamedSection::~NamedSection() = default;

}  // namespace vorn::platform
