/*
 * Converts bytes to padded base64 text and back. Encoding sizes the output string once and fills
 * it through a pointer; the returning form wraps the appending one. Decoding runs a strict loop
 * over the quads before the last and leaves the last, which may be short or padded, to separate
 * code that also checks padding and leftover bits. Failures come back as a Base64Error value, not
 * an exception, and its kind decides which of offset, byte and length reason() reads.
 */
#include "vx/base64.h"

#include <array>

namespace vx {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

// Bytes outside the alphabet map to 0xff, which cannot clash with a symbol value because those
// stop at 63. '=' is among them, so padding in an early quad is reported as an invalid symbol.
constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
  return t;
}

constexpr std::array<uint8_t, 256> kTable = make_table();

Base64Error symbol_error(Base64Error::Kind kind, std::size_t offset, char byte) {
  Base64Error e;
  e.kind = kind;
  e.offset = offset;
  e.byte = static_cast<uint8_t>(byte);
  return e;
}

}  // namespace

std::string Base64Error::reason() const {
  switch (kind) {
    case Kind::InvalidSymbol:
      // The byte is printed as a decimal number: a newline at offset 4 reads "Invalid symbol 10,
      // offset 4."
      return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::InvalidLength:
      return "Invalid input length: " + std::to_string(length);
    case Kind::InvalidLastSymbol:
      return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
             ".";
    case Kind::InvalidPadding:
      break;
  }
  return "Invalid padding";
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

void base64_encode_append(std::span<const uint8_t> bytes, std::string& out) {
  std::size_t start = out.size();
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8. The
  // writes below rely on this exact size, and the pointer is taken afterwards because resizing may
  // move the storage.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* o = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = kAlphabet[(n >> 6) & 63];
    *o++ = kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. A single 'M' (0x4d) splits into 19 and 16 and becomes
    // "TQ==".
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= uint32_t{bytes[i + 1]} << 8;
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : kPad;
    *o++ = kPad;
  }
}

Base64Decode base64_decode(std::string_view text) {
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;
  // A lone byte past the last quad is named as the bad symbol when it is not
  // base64 at all (a trailing newline, say), rather than as a length fault.
  if (rem == 1) {
    char last = text[len - 1];
    if (last != kPad && kTable[static_cast<uint8_t>(last)] == kInvalid) {
      return symbol_error(Base64Error::Kind::InvalidSymbol, len - 1, last);
    }
  }
  // Every quad but the last holds four symbols and no padding.
  std::size_t body = len - rem;
  // With no remainder the last full quad is held back, since it may be padded: 8 characters give a
  // body of 4, and so do 6.
  if (rem == 0 && body >= 4) body -= 4;

  std::vector<uint8_t> out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      uint8_t v = kTable[static_cast<uint8_t>(text[i + k])];
      if (v == kInvalid) return symbol_error(Base64Error::Kind::InvalidSymbol, i + k, text[i + k]);
      n = (n << 6) | v;
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }

  // The last quad, which may be short or padded.
  uint8_t morsels[4] = {0, 0, 0, 0};
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  for (std::size_t i = body; i < len; ++i) {
    char c = text[i];
    std::size_t at = i - body;
    if (c == kPad) {
      // Padding may only follow two or three symbols of the quad.
      if (at < 2) return symbol_error(Base64Error::Kind::InvalidSymbol, i, c);
      if (padding == 0) first_pad = i;
      ++padding;
      continue;
    }
    // A symbol after padding is blamed on the first '=': "QQ=Q" fails at offset 2.
    if (padding > 0) return symbol_error(Base64Error::Kind::InvalidSymbol, first_pad, kPad);
    uint8_t v = kTable[static_cast<uint8_t>(c)];
    if (v == kInvalid) return symbol_error(Base64Error::Kind::InvalidSymbol, i, c);
    last_symbol = c;
    morsels[symbols++] = v;
  }
  // One symbol holds six bits, too few for a byte. Empty input passes and decodes to no bytes.
  if (len > 0 && symbols < 2) {
    Base64Error e;
    e.kind = Base64Error::Kind::InvalidLength;
    e.length = body + symbols;
    return e;
  }
  // Padding is required, so "QQ" and "QQ=" both fail here while "QQ==" goes on.
  if ((symbols + padding) % 4 != 0) {
    Base64Error e;
    e.kind = Base64Error::Kind::InvalidPadding;
    return e;
  }
  // Two, three or four symbols give one, two or three bytes.
  std::size_t tail_bytes = symbols * 6 / 8;
  uint32_t n = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
               (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
  // Bits below the decoded bytes must be zero, so that two texts cannot stand for the same bytes.
  // "QQ==" packs to 0x41000000 and passes the mask 0x00ffffff; "QR==" packs to 0x41100000 and
  // fails at offset 1.
  uint32_t unused = tail_bytes >= 4 ? 0 : (~uint32_t{0} >> (tail_bytes * 8));
  if ((n & unused) != 0) {
    return symbol_error(Base64Error::Kind::InvalidLastSymbol, body + symbols - 1, last_symbol);
  }
  for (std::size_t k = 0; k < tail_bytes; ++k)
    out.push_back(static_cast<uint8_t>(n >> (24 - 8 * k)));
  return out;
}

}  // namespace vx
