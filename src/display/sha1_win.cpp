/*
 * Hashes the data with one BCryptHash call on a provider opened and closed within each call; a
 * failing status becomes an empty result.
 */
#include <windows.h>

#include <bcrypt.h>

#include "display/sha1.h"

namespace vorn::display {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

std::optional<Sha1Digest> sha1(std::span<const std::uint8_t> data) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0)))
    return std::nullopt;
  Sha1Digest digest;
  // BCryptHash takes a non-const input pointer but only reads from it.
  const NTSTATUS status =
      BCryptHash(algorithm, nullptr, 0, const_cast<PUCHAR>(data.data()),
                 static_cast<ULONG>(data.size()), digest.data(), static_cast<ULONG>(digest.size()));
  // Closed before the status is checked, so a failed hash does not leak the handle.
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!succeeded(status)) return std::nullopt;
  return digest;
}

}  // namespace vorn::display
