#include <cstring>

#include "db/search_index.h"
#include "text/lower_case.h"

namespace vx::search_index {

void search_text(std::string_view title, std::string_view plain_text, std::string& out) {
  lower_case_into(title, out);
  out += '\n';
  lower_case_append(plain_text, out);
}

Signature signature_of(std::string_view text) {
  Signature sig{};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    uint32_t trigram = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    // Fibonacci hashing: the top ten bits of the product pick one of 1024.
    uint32_t bit = (trigram * 2654435761u) >> 22;
    sig[bit >> 3] = static_cast<uint8_t>(sig[bit >> 3] | (1u << (bit & 7)));
  }
  return sig;
}

Signature all_bits() {
  Signature sig;
  sig.fill(0xff);
  return sig;
}

bool may_contain(const uint8_t* stored, const Signature& needle) {
  for (std::size_t i = 0; i < kSignatureBytes; i += 8) {
    uint64_t s, n;
    std::memcpy(&s, stored + i, 8);
    std::memcpy(&n, needle.data() + i, 8);
    if ((s & n) != n) return false;
  }
  return true;
}

}  // namespace vx::search_index
