#pragma once
// SipHash-1-3: one compression round per 8-byte block, three finalisation
// rounds, 64-bit result.

#include <cstdint>
#include <string_view>

namespace vexalune::sync {

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace vexalune::sync
