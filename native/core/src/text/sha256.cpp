/*
 * Hashes a byte span with OpenSSL's one-shot digest call and returns 64 lower-case hex characters,
 * high nibble first, or throws std::runtime_error when the call reports failure.
 */
#include "vx/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vx {

std::string sha256_hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xf];
  }
  return out;
}

}  // namespace vx
