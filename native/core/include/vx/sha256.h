#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vx {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const uint8_t> bytes);

}  // namespace vx
