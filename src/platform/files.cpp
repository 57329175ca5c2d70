/*
 * Holds the parts of the file layer that need no system call of their own: the wording of a
 * refusal and the creation of nested folders from the backend's single-folder call.
 */
#include "platform/files.h"

#include "platform/path_text.h"

namespace vorn::platform {

SystemError linked_file_refusal(const std::filesystem::path& path) {
  return SystemError::refusal("InvalidInput",
                              path_to_utf8(path) +
                                  " is not a regular file with one name (it is a link or a special "
                                  "file); nothing is written to it");
}

std::expected<void, SystemError> create_folders(const std::filesystem::path& path) {
  if (path.empty() || folder_exists(path)) return {};
  auto made = create_one_folder(path);
  if (made || folder_exists(path)) return {};  // made, or made meanwhile by another process
  if (!is_not_found(made.error())) return made;
  // Recurses upwards until a folder can be made: for a/b/c with only a present, c fails, b is
  // made, then c is tried again. A path that is its own parent, such as the root, ends the climb.
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || parent == path) return made;
  if (auto up = create_folders(parent); !up) return up;
  made = create_one_folder(path);
  if (made || folder_exists(path)) return {};
  return made;
}

}  // namespace vorn::platform
