#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace vorn::platform {

struct FileHandle;
struct FileHandleCloser {
  void operator()(FileHandle* handle) const noexcept;
};

// An open file. Every open shares reading, writing and deleting with other openers, so another
// process may append to, rotate or remove the file meanwhile. Closing ignores failures.
class File {
 public:
  // For appending only (every write lands at the end); creates the file when it is missing.
  // Never follows a link at the path: a symbolic link, a junction or another reparse point, a
  // file with more than one name (a hard link) or anything but a regular file is refused
  // (linked_file_refusal), so a planted link cannot redirect the writes.
  static std::expected<File, SystemError> open_append(const std::filesystem::path& path);
  // For writing only; fails when anything exists under the name (see is_already_exists).
  static std::expected<File, SystemError> create_new(const std::filesystem::path& path);
  // For reading. A file that does not exist is the empty optional, not an error.
  static std::expected<std::optional<File>, SystemError> open_read(
      const std::filesystem::path& path);

  std::expected<std::uint64_t, SystemError> size() const;
  std::expected<void, SystemError> write_all(std::string_view bytes);
  // Up to buffer.size() bytes; 0 at the end of the file.
  std::expected<std::size_t, SystemError> read(std::span<char> buffer);
  // Forces written data to the disk (FlushFileBuffers, fsync).
  std::expected<void, SystemError> flush_to_disk();
  // Cuts the file back to `size` bytes (a handle of open_append included).
  std::expected<void, SystemError> truncate(std::uint64_t size);
  // The file's size when `path` names this open file now, without following a link at the
  // path; empty when the file was renamed or deleted and the name is free or taken by another
  // file. Both come from one look at the path.
  std::expected<std::optional<std::uint64_t>, SystemError> size_if_named_by(
      const std::filesystem::path& path) const;

 private:
  explicit File(FileHandle* handle) : handle_(handle) {}
  std::unique_ptr<FileHandle, FileHandleCloser> handle_;
};

// Whether a file open here stops other processes from deleting it (Windows keeps a deleted
// file's name until its last handle closes) or from renaming another file onto it. Where it
// does, a handle is not kept open between uses of a file that others rotate.
bool open_files_block_replacing();

// The refusal of open_append: "<path> is not a regular file with one name ...".
SystemError linked_file_refusal(const std::filesystem::path& path);

// True when the file's metadata can be read (it exists and is reachable).
bool file_exists(const std::filesystem::path& path);
std::expected<void, SystemError> delete_file(const std::filesystem::path& path);
// Renames `from` to `to`, replacing a file of that name.
std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);
// Creates the folder together with any missing ancestors; an existing folder is success.
std::expected<void, SystemError> create_folders(const std::filesystem::path& path);
// True when the path itself is a symbolic link or a junction (a name-surrogate reparse point).
// A missing path is not a link.
std::expected<bool, SystemError> is_link(const std::filesystem::path& path);
// The error means the file or folder does not exist.
bool is_not_found(const SystemError& error);
// The error means a file or folder of that name exists.
bool is_already_exists(const SystemError& error);

struct FolderEntry {
  enum class Kind { File, Folder, Link, Other };
  std::string name;  // UTF-8 when name_is_unicode, else the raw bytes (POSIX) or lossy text
  bool name_is_unicode;
  Kind kind;  // Link: a symbolic link or another name-surrogate reparse point; Other: a device,
              // pipe or socket
  std::int64_t last_write_unix_ms;
};

struct FolderListing {
  std::vector<FolderEntry> entries;
  std::vector<SystemError> entry_errors;  // entries that could not be read
};

// The entries of a folder, without "." and "..", in the system's order.
std::expected<FolderListing, SystemError> list_folder(const std::filesystem::path& path);

// Backend of create_folders: creates one folder whose parent exists.
std::expected<void, SystemError> create_one_folder(const std::filesystem::path& path);
bool folder_exists(const std::filesystem::path& path);

}  // namespace vorn::platform
