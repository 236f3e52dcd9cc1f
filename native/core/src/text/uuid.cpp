/*
 * Makes version 4 UUID strings from OpenSSL's random bytes or from 16 bytes given by the caller.
 * Both routes end in format_v4, which overwrites the version and variant bits; new_uuids_v4 draws
 * the bytes for the whole batch first and throws if a draw fails.
 */
#include "vx/uuid.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdint>
#include <stdexcept>

namespace vx {

namespace {

constexpr std::size_t kBytes = 16;

// The version and variant bits set in 16 random bytes, written out.
std::string format_v4(const uint8_t* raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < kBytes; ++i) {
    uint8_t b = raw[i];
    if (i == 6) b = static_cast<uint8_t>((b & 0x0f) | 0x40);
    // The top two bits become 10, so this digit is 8, 9, a or b: 0xff turns into 0xbf.
    if (i == 8) b = static_cast<uint8_t>((b & 0x3f) | 0x80);
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out;
}

}  // namespace

std::vector<std::string> new_uuids_v4(std::size_t count) {
  std::vector<uint8_t> raw(count * kBytes);
  // RAND_bytes takes an int length: large counts are drawn in pieces.
  constexpr std::size_t kPiece = (INT_MAX / kBytes) * kBytes;
  // A count of zero skips the loop and returns an empty vector.
  for (std::size_t at = 0; at < raw.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, raw.size() - at);
    if (RAND_bytes(raw.data() + at, static_cast<int>(n)) != 1) {
      throw std::runtime_error("no random bytes for a UUID");
    }
  }
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(format_v4(raw.data() + i * kBytes));
  return out;
}

std::string format_uuid_v4(std::span<const uint8_t, 16> raw) {
  return format_v4(raw.data());
}

std::string new_uuid_v4() {
  return std::move(new_uuids_v4(1).front());
}

}  // namespace vx
