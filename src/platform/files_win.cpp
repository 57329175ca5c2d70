/*
 * Implements the file layer on Win32 handles. A File owns a FileHandle, which closes the system
 * handle with it, and the opens here use one sharing mode that lets others read, write, rename and
 * delete. Paths are passed as wide text, and names found in a folder are converted for callers,
 * with a flag for those that are not valid UTF-16. Failures are taken from the thread's last
 * error, which must be read before another call can overwrite it.
 */
#include <windows.h>

#include "platform/files.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"
#include "platform/win_time.h"

namespace vorn::platform {

struct FileHandle {
  UniqueHandle handle;
};

// Defined here, where FileHandle is complete, so that delete runs the destructor of its handle.
void FileHandleCloser::operator()(FileHandle* h) const noexcept { delete h; }

namespace {

// Windows refuses an open whose sharing mode does not cover the access other handles already have,
// so leaving out a flag would make opens fail while another process writes or deletes.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Tells whether a name is invalid UTF-16 and so has no exact UTF-8 form. D83D followed by DE00 is
// a pair and is skipped as one; D83D alone, or DE00 without a high half before it, gives true.
bool has_unpaired_surrogate(std::wstring_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<File, SystemError> File::open_append(const std::filesystem::path& path) {
  // Append rights without FILE_WRITE_DATA: every write goes to the current end of the file.
  const DWORD access = (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA) | FILE_READ_ATTRIBUTES;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which the checks below then refuse.
  HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  // The File takes ownership before the checks, so each early return below closes the handle.
  File file(new FileHandle{UniqueHandle(handle)});
  BY_HANDLE_FILE_INFORMATION info{};
  // Asks the open handle, not the path, so the answers describe the very file that will be
  // written.
  if (!GetFileInformationByHandle(handle, &info)) return std::unexpected(SystemError::last_os());
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  // FILE_TYPE_DISK rules out pipes and devices such as the console. The attributes rule out
  // reparse points and folders, and a link count other than 1 a file with further hard links.
  if (GetFileType(handle) != FILE_TYPE_DISK || (info.dwFileAttributes & kNotPlain) ||
      info.nNumberOfLinks != 1)
    return std::unexpected(linked_file_refusal(path));
  return file;
}

std::expected<File, SystemError> File::create_new(const std::filesystem::path& path) {
  // CREATE_NEW checks and creates in one step; an existing name fails with ERROR_FILE_EXISTS,
  // which is_already_exists recognises.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  return File(new FileHandle{UniqueHandle(handle)});
}

std::expected<std::optional<File>, SystemError> File::open_read(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing file and a missing folder on the way to it both count as "does not exist"; other
    // errors, such as denied access, are reported.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return std::optional<File>();
    return std::unexpected(SystemError::os(error));
  }
  return std::optional<File>(File(new FileHandle{UniqueHandle(handle)}));
}

std::expected<std::uint64_t, SystemError> File::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_->handle.get(), &size)) return std::unexpected(SystemError::last_os());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<void, SystemError> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so at most 1 GiB goes out per call: 2.5 GiB takes three
    // calls when each writes its full chunk. Casting the full size instead would turn 4 GiB into
    // 0.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_->handle.get(), bytes.data(), chunk, &written, nullptr))
      return std::unexpected(SystemError::last_os());
    bytes.remove_prefix(written);
  }
  return {};
}

std::expected<std::size_t, SystemError> File::read(std::span<char> buffer) {
  DWORD got = 0;
  // Capped because ReadFile takes a 32-bit count; a larger buffer is only partly filled, which the
  // contract of "up to" allows.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!ReadFile(handle_->handle.get(), buffer.data(), want, &got, nullptr))
    return std::unexpected(SystemError::last_os());
  return got;
}

std::expected<void, SystemError> File::flush_to_disk() {
  if (!FlushFileBuffers(handle_->handle.get())) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> File::truncate(std::uint64_t size) {
  // An append handle lacks FILE_WRITE_DATA, which setting the end of the file needs.
  const UniqueHandle writer(ReOpenFile(handle_->handle.get(), GENERIC_WRITE, kShareAll, 0));
  // Reopened from the handle rather than by path, so it reaches the same file after a rename. The
  // second handle closes on return and the append handle stays as it was.
  if (!writer) return std::unexpected(SystemError::last_os());
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the handle's current position, so the pointer must be moved first.
  if (!SetFilePointerEx(writer.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(writer.get()))
    return std::unexpected(SystemError::last_os());
  return {};
}

// Wine 8 reads an open handle's volume serial through the name it was opened by, so once that
// name is gone it reports 0 and a new name of the file is not recognised: a "not named" that
// costs a caller a new open, never a wrong "named".
std::expected<std::optional<std::uint64_t>, SystemError> File::size_if_named_by(
    const std::filesystem::path& path) const {
  BY_HANDLE_FILE_INFORMATION open{};
  if (!GetFileInformationByHandle(handle_->handle.get(), &open))
    return std::unexpected(SystemError::last_os());
  // FILE_READ_ATTRIBUTES is enough to query the identity. The reparse flag opens a link itself, so
  // a link to this file does not count as its name.
  const UniqueHandle named(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!named) {
    // Captured before the test so that both the check and the returned error use the same code.
    const SystemError error = SystemError::last_os();
    if (is_not_found(error)) return std::nullopt;
    return std::unexpected(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(named.get(), &info))
    return std::unexpected(SystemError::last_os());
  // A file index is unique only within its volume, so the serial number and both index halves must
  // match.
  if (info.dwVolumeSerialNumber != open.dwVolumeSerialNumber ||
      info.nFileIndexHigh != open.nFileIndexHigh || info.nFileIndexLow != open.nFileIndexLow)
    return std::nullopt;
  // Joins the two 32-bit halves: high 1 and low 5 give 4,294,967,296 + 5.
  return (static_cast<std::uint64_t>(open.nFileSizeHigh) << 32) | open.nFileSizeLow;
}

bool open_files_block_replacing() { return true; }

bool file_exists(const std::filesystem::path& path) {
  // Reads the attributes of the name itself, so a folder counts, and so does a link whose target
  // is missing.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::expected<void, SystemError> delete_file(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy and a
  // delete.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    return std::unexpected(SystemError::last_os());
  return {};
}

std::expected<void, SystemError> create_one_folder(const std::filesystem::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return std::unexpected(SystemError::last_os());
  return {};
}

bool folder_exists(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit included, so it must be ruled out
  // first or a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::expected<bool, SystemError> is_link(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data{};
  // A directory search is used because it also returns the reparse tag, which plain attributes do
  // not carry.
  HANDLE find =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    return std::unexpected(SystemError::os(error));
  }
  FindClose(find);
  // dwReserved0 holds the tag only when the reparse attribute is set, so that is tested first.
  // Reparse points that do not stand for another name are not links.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

bool is_already_exists(const SystemError& error) {
  // CreateFileW with CREATE_NEW reports the first code, CreateDirectoryW the second.
  return error.code() == ERROR_FILE_EXISTS || error.code() == ERROR_ALREADY_EXISTS;
}

bool is_not_found(const SystemError& error) {
  // The second code means a folder on the way is missing; create_folders depends on it to know
  // that it must make the parent.
  return error.code() == ERROR_FILE_NOT_FOUND || error.code() == ERROR_PATH_NOT_FOUND;
}

std::expected<FolderListing, SystemError> list_folder(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  FolderListing listing;
  do {
    const std::wstring_view name = data.cFileName;
    // In a do-while loop, continue still runs the condition, so the search moves on to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    FolderEntry::Kind kind = FolderEntry::Kind::File;
    // Tested before the folder attribute, because a junction or a link to a folder carries both
    // and must be listed as a link.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        IsReparseTagNameSurrogate(data.dwReserved0))
      kind = FolderEntry::Kind::Link;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      kind = FolderEntry::Kind::Folder;
    listing.entries.push_back({from_wide(name), !has_unpaired_surrogate(name), kind,
                               filetime_unix_ms(data.ftLastWriteTime)});
  } while (FindNextFileW(find, &data));
  // FindNextFileW returns false both at the end and on failure. The code is read before FindClose
  // can change it, and entries already found are kept.
  if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
    listing.entry_errors.push_back(SystemError::os(error));
  FindClose(find);
  return listing;
}

}  // namespace vorn::platform
