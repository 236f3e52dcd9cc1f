/*
 * Validates, repairs and walks UTF-8 text, and trims or collapses Unicode white space in it.
 * sequence_length is the strict check behind is_valid and lossy, while next decodes without
 * checking. trim and collapse_white_space step with next, so they expect text that is already
 * valid.
 */
#include "vx/utf8.h"

#include <cstdint>
#include <cstring>

namespace vx::utf8 {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is not one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t len;
  char32_t cp;
  // Lead bytes 0xc0 and 0xc1 could only begin overlong forms, and those above 0xf4 only values
  // past U+10FFFF, so they fall through to the 0 return.
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
    cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3f);
  }
  // The lead byte alone does not rule out every bad value: E0 80 80 is an overlong zero, ED A0 80
  // a surrogate, and F4 90 80 80 gives 0x110000.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
      (cp >= 0xd800 && cp <= 0xdfff)) {
    return 0;
  }
  return len;
}

}  // namespace

std::string lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = sequence_length(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte means a cut-off E2 82 yields two replacement characters. Each takes
      // three bytes, so the result can outgrow the reserve.
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool is_valid(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // One high bit anywhere in the word sends the scan to the per-sequence check, which takes a
      // single character before the fast loop resumes.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    std::size_t len = sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// The caller must pass i below s.size(). On a cut-off sequence i ends beyond the size, so loops
// have to test i < s.size() rather than equality.
char32_t next(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  char32_t cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  }
  i += len;
  return cp;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0d) || c == 0x20;
  return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
         c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!is_white_space(next(s, i))) break;
    begin = i;
  }
  // next only moves forward, so the end is found by remembering where the last visible character
  // stopped: " a b " gives begin 1 and end 4.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    if (!is_white_space(next(s, i))) end = i;
  }
  return s.substr(begin, end - begin);
}

std::string collapse_white_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A space is written only once a visible character follows it, which drops trailing white space;
  // the out.empty() test drops leading white space.
  bool pending_space = false;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c >= 0x09 && c <= 0x0d) || c == 0x20) {
        pending_space = !out.empty();
      } else {
        if (pending_space) out += ' ';
        pending_space = false;
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t cp = next(s, i);
    if (is_white_space(cp)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Continuation bytes are skipped, so C3 A9 counts once.
    if ((c & 0xc0) != 0x80) ++n;
  }
  return n;
}

}  // namespace vx::utf8
