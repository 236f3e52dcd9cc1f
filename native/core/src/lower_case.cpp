/*
 * Lowercases UTF-8 text, byte by byte when it is all ASCII and through ICU's Unicode mapping
 * otherwise.
 */
#include "lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vx {

void lower_case_into(std::string_view text, std::string& out) {
  bool ascii = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the device's language: Turkish rules would
  // turn "I" into a dotless letter, unlike the ASCII path.
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
}

std::string lower_case(std::string_view text) {
  std::string out;
  lower_case_into(text, out);
  return out;
}

}  // namespace vx
