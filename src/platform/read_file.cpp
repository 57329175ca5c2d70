#include "platform/read_file.h"

namespace vorn::platform {

SystemError not_a_regular_file() {
  return SystemError::refusal("InvalidInput", "not a regular file");
}

SystemError file_too_large() {
  return SystemError::refusal("FileTooLarge", "file is larger than " +
                                                  std::to_string(kMaxWholeFileBytes >> 20) +
                                                  " MiB");
}

}  // namespace vorn::platform
