#pragma once

// Standard base64 (A-Z, a-z, 0-9, "+", "/") with "=" padding and no line
// breaks, decoded strictly: canonical padding required, no whitespace, and
// the bits after the last full byte must be zero.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vx {

struct Base64Error {
  enum class Kind { InvalidSymbol, InvalidLength, InvalidLastSymbol, InvalidPadding };
  Kind kind = Kind::InvalidPadding;
  uint8_t byte = 0;        // the offending byte (symbol kinds)
  std::size_t offset = 0;  // its offset from 0 (symbol kinds)
  std::size_t length = 0;  // the symbols counted (length kind)

  // "Invalid symbol {byte}, offset {offset}.", "Invalid input length:
  // {length}", "Invalid last symbol {byte}, offset {offset}." or "Invalid
  // padding".
  std::string reason() const;
  bool operator==(const Base64Error&) const = default;
};

using Base64Decode = std::variant<std::vector<uint8_t>, Base64Error>;

std::string base64_encode(std::span<const uint8_t> bytes);
// Appends the encoding to `out`, sparing a copy of large data.
void base64_encode_append(std::span<const uint8_t> bytes, std::string& out);
Base64Decode base64_decode(std::string_view text);

}  // namespace vx
