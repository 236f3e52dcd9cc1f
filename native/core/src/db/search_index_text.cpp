/*
 * Hashes the byte windows of a text into a bit signature and tests a stored signature against a
 * term's. A missing bit proves the term absent; a full match proves nothing, since different
 * windows can share a bit.
 */
#include <cstring>

#include "db/search_index.h"
#include "text/lower_case.h"

namespace vx::search_index {

void search_text(std::string_view title, std::string_view plain_text, std::string& out) {
  lower_case_into(title, out);
  out += '\n';
  lower_case_append(plain_text, out);
}

// A text shorter than n leaves the signature all zero, and may_contain accepts that against
// anything, so kind_for has to rule out short terms first.
Signature signature_of(std::string_view text, int kind) {
  Signature sig{};
  const std::size_t n = kGramBytes[kind];
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i + n <= text.size(); ++i) {
    uint64_t gram = 0;
    for (std::size_t k = 0; k < n; ++k) gram = (gram << 8) | p[i + k];
    // Fibonacci hashing: the top eleven bits of the product pick one of 2048.
    auto bit = static_cast<uint32_t>((gram * 0x9E3779B97F4A7C15ull) >> 53);
    // Bit 1035, for example, is byte 129, bit 3.
    sig[bit >> 3] = static_cast<uint8_t>(sig[bit >> 3] | (1u << (bit & 7)));
  }
  return sig;
}

Signatures signatures_of(std::string_view text) {
  return {signature_of(text, 0), signature_of(text, 1)};
}

Signatures all_bits() {
  Signatures sigs;
  for (Signature& s : sigs) s.fill(0xff);
  return sigs;
}

std::optional<int> kind_for(std::string_view term) {
  if (term.size() >= kGramBytes[1]) return 1;
  if (term.size() >= kGramBytes[0]) return 0;
  return std::nullopt;
}

// memcpy lets `stored` have any alignment.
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
