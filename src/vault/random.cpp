/*
 * Fills a buffer from the crypto backend, trying three times before aborting the process.
 */
#include "vault/random.h"

#include <cstdlib>

#include "crypto/backend.h"

namespace rz::vault {

void randomFill(std::span<std::uint8_t> out) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (crypto::randomBytes(out).ok()) return;
  }
  std::abort();
}

}  // namespace rz::vault
