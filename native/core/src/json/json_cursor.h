#pragma once

// The one quick JSON reader over text: the fast path of check_json and
// parse_json, and the ground of readers that walk a known record layout
// without building the whole value. It answers true only for text the JSON library is certain
// to accept within kMaxJsonDepth, and when building gives the very value the
// library would build. Anything unusual (exponents, long numbers and, when
// building, fractions; \u escapes of surrogates; bad bytes) answers false and
// is left to the library, which then gives the authoritative answer and
// message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_bytes.h"
#include "vx/ascii.h"
#include "vx/json.h"
#include "vx/utf8.h"

namespace vx::detail {

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // One whole value and nothing after it but white space.
  template <bool kBuild>
  bool read_whole(Json* out) {
    skip_ws();
    if (!value<kBuild>(out)) return false;
    skip_ws();
    return at_end();
  }

  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool at_end() const { return p_ == end_; }
  const char* position() const { return p_; }
  bool peek(char c) const { return p_ < end_ && *p_ == c; }
  bool consume(char c) {
    if (!peek(c)) return false;
    ++p_;
    return true;
  }
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // An object at the cursor, `member` reading or skipping each value; the
  // key before it is in `*key` when kKeys. False from `member` gives up.
  template <bool kKeys, class F>
  bool object(std::string* key, F&& member) {
    return items('{', '}', [&] {
      if constexpr (kKeys) key->clear();
      if (!string<kKeys>(key)) return false;
      skip_ws();
      if (!consume(':')) return false;
      skip_ws();
      return member();
    });
  }

  // An array at the cursor, `element` reading each element.
  template <class F>
  bool array(F&& element) {
    return items('[', ']', element);
  }

  // A whole number the library holds exactly as an i64 or a u64 of the same
  // value (at most 18 digits, no fraction or exponent).
  bool int64(int64_t& out) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!whole(negative, magnitude)) return false;
    out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }

  // A string at the cursor, appended to `out` when building.
  template <bool kBuild>
  bool string(std::string* out) {
    if (!consume('"')) return false;
    while (p_ < end_) {
      const char* run = p_;
      p_ = plain_run_end(p_, end_);
      if constexpr (kBuild) out->append(run, static_cast<std::size_t>(p_ - run));
      if (p_ >= end_) return false;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (end_ - p_ < 2) return false;
        char e = p_[1];
        if (e == 'u') {
          if (end_ - p_ < 6) return false;
          int code = 0;
          for (int k = 2; k < 6; ++k) {
            int h = ascii::hex_digit(p_[k]);
            if (h < 0) return false;
            code = code * 16 + h;
          }
          if (code >= 0xd800 && code <= 0xdfff) return false;
          if constexpr (kBuild) append_utf8(*out, code);
          p_ += 6;
          continue;
        }
        char decoded;
        switch (e) {
          case '"':
          case '\\':
          case '/':
            decoded = e;
            break;
          case 'b':
            decoded = '\b';
            break;
          case 'f':
            decoded = '\f';
            break;
          case 'n':
            decoded = '\n';
            break;
          case 'r':
            decoded = '\r';
            break;
          case 't':
            decoded = '\t';
            break;
          default:
            return false;
        }
        if constexpr (kBuild) *out += decoded;
        p_ += 2;
        continue;
      }
      if (c < 0x20) return false;
      std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      std::size_t remaining = static_cast<std::size_t>(end_ - p_);
      if (len > remaining || !utf8::is_valid(std::string_view(p_, len))) return false;
      if constexpr (kBuild) out->append(p_, len);
      p_ += len;
    }
    return false;
  }

  // Any value at the cursor: built into `out`, or only checked and skipped.
  template <bool kBuild>
  bool value(Json* out) {
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{':
        return object_value<kBuild>(out);
      case '[':
        return array_value<kBuild>(out);
      case '"':
        if constexpr (kBuild) {
          *out = Json::string_t();
          return string<true>(&out->template get_ref<Json::string_t&>());
        } else {
          return string<false>(nullptr);
        }
      case 't':
        if constexpr (kBuild) *out = true;
        return literal("true");
      case 'f':
        if constexpr (kBuild) *out = false;
        return literal("false");
      case 'n':
        if constexpr (kBuild) *out = nullptr;
        return literal("null");
      default:
        return number<kBuild>(out);
    }
  }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // The syntax of a number without an exponent: -?(0|[1-9][0-9]*)(.[0-9]+)?
  // with the digits before any fraction marked.
  bool scan_number(const char*& int_begin, const char*& int_end, bool& fraction) {
    if (p_ < end_ && *p_ == '-') ++p_;
    int_begin = p_;
    if (p_ >= end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (digit(*p_)) {
      while (p_ < end_ && digit(*p_)) ++p_;
    } else {
      return false;
    }
    int_end = p_;
    fraction = p_ < end_ && *p_ == '.';
    if (fraction) {
      ++p_;
      if (p_ >= end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    return !(p_ < end_ && (*p_ == 'e' || *p_ == 'E'));
  }

  // A whole number of at most 18 digits, which fits either integer type
  // exactly.
  bool whole(bool& negative, uint64_t& magnitude) {
    negative = p_ < end_ && *p_ == '-';
    const char* digits = nullptr;
    const char* digits_end = nullptr;
    bool fraction = false;
    if (!scan_number(digits, digits_end, fraction) || fraction || digits_end - digits > 18) {
      return false;
    }
    magnitude = 0;
    for (const char* d = digits; d < digits_end; ++d) {
      magnitude = magnitude * 10 + static_cast<uint64_t>(*d - '0');
    }
    return true;
  }

  template <bool kBuild>
  bool number(Json* out) {
    if constexpr (kBuild) {
      bool negative = false;
      uint64_t magnitude = 0;
      if (!whole(negative, magnitude)) return false;
      if (negative) {
        *out = Json(static_cast<Json::number_integer_t>(-static_cast<int64_t>(magnitude)));
      } else {
        *out = Json(static_cast<Json::number_unsigned_t>(magnitude));
      }
      return true;
    } else {
      (void)out;
      const char* start = p_;
      const char* int_begin = nullptr;
      const char* int_end = nullptr;
      bool fraction = false;
      // Very long numbers could overflow a double.
      return scan_number(int_begin, int_end, fraction) && p_ - start <= 300;
    }
  }

  static void append_utf8(std::string& out, int code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  // An array or object from its opening to its closing bracket, `item`
  // reading each element between the commas.
  template <class F>
  bool items(char open, char close, F&& item) {
    if (!peek(open) || ++depth_ > kMaxJsonDepth) return false;
    ++p_;
    skip_ws();
    if (!consume(close)) {
      while (true) {
        if (!item()) return false;
        skip_ws();
        if (consume(',')) {
          skip_ws();
          continue;
        }
        if (!consume(close)) return false;
        break;
      }
    }
    --depth_;
    return true;
  }

  template <bool kBuild>
  bool object_value(Json* out) {
    if constexpr (kBuild) {
      *out = Json::object();
      Json::object_t& members = out->template get_ref<Json::object_t&>();
      std::string key;
      return object<true>(&key, [&] {
        Json element;
        if (!value<true>(&element)) return false;
        // The last of duplicate keys wins, as with the library.
        members.insert_or_assign(key, std::move(element));
        return true;
      });
    } else {
      return object<false>(nullptr, [&] { return value<false>(nullptr); });
    }
  }

  template <bool kBuild>
  bool array_value(Json* out) {
    if constexpr (kBuild) {
      *out = Json::array();
      Json::array_t& elements = out->template get_ref<Json::array_t&>();
      return array([&] {
        Json element;
        if (!value<true>(&element)) return false;
        elements.push_back(std::move(element));
        return true;
      });
    } else {
      return array([&] { return value<false>(nullptr); });
    }
  }

  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
};

}  // namespace vx::detail
