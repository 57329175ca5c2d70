/*
 * Hashes the data with Nettle, whose calls here report no failure, so the result always holds a
 * digest.
 */
#include <nettle/sha1.h>

#include "display/sha1.h"

namespace vorn::display {

std::optional<Sha1Digest> sha1(std::span<const std::uint8_t> data) {
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, data.size(), data.data());
  Sha1Digest digest;
  sha1_digest(&context, digest.size(), digest.data());
  return digest;
}

}  // namespace vorn::display
