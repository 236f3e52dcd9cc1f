#include "text/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>

#include "vx/ascii.h"

namespace vx {

namespace {

// Lower-cases ASCII text onto `out`, eight bytes at a time; false (with `out`
// unchanged) when the text holds any non-ASCII byte.
bool append_ascii_lower(std::string_view text, std::string& out) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  std::size_t start = out.size();
  out.resize(start + text.size());
  char* dst = out.data() + start;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (w & highs) {
      out.resize(start);
      return false;
    }
    // High bit of each byte set where 'A' <= byte <= 'Z'.
    uint64_t upper = ((w + ones * (0x80 - 'A')) & ~(w + ones * (0x80 - 'Z' - 1))) & highs;
    w |= upper >> 2;
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(start);
      return false;
    }
    dst[i] = ascii::to_lower(c);
  }
  return true;
}

}  // namespace

void lower_case_append(std::string_view text, std::string& out) {
  if (append_ascii_lower(text, out)) return;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
}

void lower_case_into(std::string_view text, std::string& out) {
  out.clear();
  lower_case_append(text, out);
}

std::string lower_case(std::string_view text) {
  std::string out;
  lower_case_append(text, out);
  return out;
}

}  // namespace vx
