/*
 * Prints a message to standard error and aborts, with no unwinding.
 */
#include "controller/internal/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace vorn::controller::internal {

void fatal_internal_error(std::string_view text) {
  // The precision bounds the read, as a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vorn::controller::internal
