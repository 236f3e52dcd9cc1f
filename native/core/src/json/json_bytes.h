#pragma once

// What each byte is inside a JSON string, for the reader and the writer of
// JSON text alike.

#include <array>
#include <cstdint>
#include <cstring>

namespace vx::detail {

enum JsonByte : uint8_t {
  kJsonPlain = 0,    // printable ASCII other than quote and backslash
  kJsonEscaped = 1,  // quote, backslash, U+0000-U+001F: escaped in JSON text
  kJsonHigh = 2,     // part of a multi-byte UTF-8 sequence
};

inline constexpr std::array<uint8_t, 256> kJsonByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kJsonEscaped;
  t['"'] = kJsonEscaped;
  t['\\'] = kJsonEscaped;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kJsonHigh;
  return t;
}();

// The first byte from `p` on that is not plain (or `end`), stepping eight
// bytes at a time through long plain runs.
inline const char* plain_run_end(const char* p, const char* end) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    uint64_t quote = w ^ (ones * '"');
    uint64_t slash = w ^ (ones * '\\');
    uint64_t special =
        (w | ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) &
        highs;
    if (special) break;
    p += 8;
  }
  while (p < end && kJsonByteClass[static_cast<unsigned char>(*p)] == kJsonPlain) ++p;
  return p;
}

}  // namespace vx::detail
