/*
 * Checks JSON text or builds its value, and describes a failure by line, column and reason. Both
 * check_json and parse_json try QuickReader first; when it answers false, library_parse reads the
 * text again from the start with the JSON library. There DepthLimitedSax stands between the
 * library and the receiver of its events, stops at too deep a nesting and keeps the library's
 * error. from_library_text and locate_too_deep then turn that outcome into a JsonParseError. The
 * two routes must agree on the depth limit and on the values built, because callers cannot tell
 * which one answered.
 */
#include "json_reader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "utf8.h"

namespace vx {

namespace {

// The number is written out here while the checks use kMaxJsonDepth, so a change to the constant
// needs a change to this text.
constexpr std::string_view kTooDeep = "nesting deeper than 128 levels";

// Receives the library's parse events without building anything.
struct NullHandler {
  // A callback that returns false stops the library's parse, so these answer true to let it run
  // on. There is no parse_error here because DepthLimitedSax handles that event itself.
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
};

// Hands the library's parse events on to `Inner` (its own DOM builder, or
// NullHandler to only check), counting the depth of open arrays and objects
// and stopping past the limit.
template <class Inner>
class DepthLimitedSax {
 public:
  // Only a reference is kept: the inner handler must outlive this object.
  explicit DepthLimitedSax(Inner& inner) : inner_(inner) {}

  bool null() { return inner_.null(); }
  bool boolean(bool v) { return inner_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return inner_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return inner_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    return inner_.number_float(v, s);
  }
  bool string(std::string& v) { return inner_.string(v); }
  bool binary(Json::binary_t& v) { return inner_.binary(v); }
  // The depth is tested first, so the inner handler does not see the bracket that goes past the
  // limit.
  bool start_object(std::size_t n) { return enter() && inner_.start_object(n); }
  bool key(std::string& k) { return inner_.key(k); }
  bool end_object() {
    --depth_;
    return inner_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && inner_.start_array(n); }
  bool end_array() {
    --depth_;
    return inner_.end_array();
  }
  // Copies the message, as the exception belongs to the library and may be gone after the call.
  // Returning false ends the parse without an exception being thrown from here.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error_text_ = ex.what();
    error_position_ = position;
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error_text() const { return error_text_; }
  std::size_t error_position() const { return error_position_; }

 private:
  bool enter() {
    // Exactly kMaxJsonDepth open levels pass and the next bracket is refused. That stop raises no
    // parse_error, so the flag is what tells library_parse why the parse ended.
    if (++depth_ > kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  Inner& inner_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string error_text_;
  std::size_t error_position_ = 0;
};

// Line and column of the bracket that first goes past the depth limit.
void locate_too_deep(std::string_view text, std::size_t& line, std::size_t& column) {
  // Counts brackets without parsing. The library has already accepted everything before the
  // bracket sought, so their pairing needs no check and only those inside strings must be passed
  // over.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  line = 1;
  column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (in_string) {
      // The byte after a backslash cannot end the string, so an escaped quote does not expose
      // later brackets in the same string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
}

// Reads the decimal number right after the first occurrence of the label; 0 means that the label
// or its digits are absent.
std::size_t number_after(std::string_view text, std::string_view label) {
  std::size_t at = text.find(label);
  if (at == std::string_view::npos) return 0;
  std::size_t n = 0;
  for (std::size_t i = at + label.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
       ++i) {
    n = n * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  return n;
}

JsonParseError make_error(std::string reason, std::size_t line, std::size_t column) {
  JsonParseError e;
  e.message = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
              ": " + reason;
  // Moved only now, because the message above still needed the reason's text.
  e.reason = std::move(reason);
  e.line = line;
  e.column = column;
  return e;
}

// The library words most errors as "[json.exception.parse_error.101] parse
// error at line 1, column 5: syntax error ..."; keep its position and reason.
// Others ("number overflow parsing '1e400'") carry no position: it is worked
// out from the byte offset the library reported.
JsonParseError from_library_text(std::string what, std::string_view text, std::size_t position) {
  // Drops the bracketed tag and the space after it, so that the position words, if there are any,
  // come first for the next test.
  if (what.rfind("[json.exception.", 0) == 0) {
    std::size_t close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  constexpr std::string_view kAt = "parse error at line ";
  if (what.rfind(kAt, 0) == 0) {
    std::size_t line = number_after(what, "at line ");
    std::size_t column = number_after(what, ", column ");
    // The first ": " ends the position; later colons belong to the reason and stay in it.
    std::size_t colon = what.find(": ");
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    return make_error(reason, line == 0 ? 1 : line, column);
  }
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return make_error(what, line, column);
}

// A quick reader that answers true only for text the JSON library is certain
// to accept within the depth limit, and in building mode also gives the very
// value the library would build. Anything unusual (exponents, long numbers
// and, when building, fractions; \u escapes of surrogates; bad bytes)
// answers false and is left to the library, which then gives the
// authoritative answer and message.
template <bool kBuild>
class QuickReader {
 public:
  // Keeps pointers into the text, which must stay alive during the read. One reader serves one
  // read, since the place and depth are not reset.
  explicit QuickReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Anything but whitespace after the value gives false. On false, *out may hold a half-built
  // value and must not be used.
  bool read(Json* out) {
    skip_ws();
    if (!value(out)) return false;
    skip_ws();
    return p_ == end_;
  }

 private:
  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // The length is compared first so that no byte past the end is read. What follows the word is
  // left to the caller: nullx matches here and then fails on the x.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number(Json* out) {
    const char* start = p_;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ >= end_) return false;
    // A leading zero stands alone. In 01 only the 0 is taken, and the caller then refuses the 1
    // because it is neither a separator nor the end.
    if (*p_ == '0') {
      ++p_;
    } else if (digit(*p_)) {
      while (p_ < end_ && digit(*p_)) ++p_;
    } else {
      return false;
    }
    const char* int_end = p_;
    bool fraction = p_ < end_ && *p_ == '.';
    if (fraction) {
      ++p_;
      if (p_ >= end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) return false;
    if constexpr (kBuild) {
      // Integers of up to 18 digits fit either integer type exactly.
      const char* digits = start + (negative ? 1 : 0);
      if (fraction || int_end - digits > 18) return false;
      // For -42 the sign is skipped and v goes 4, 42 before it is negated. Numbers without a minus
      // are stored as unsigned, as the library does, so the value's type does not depend on which
      // route read it.
      uint64_t v = 0;
      for (const char* d = digits; d < int_end; ++d) v = v * 10 + static_cast<uint64_t>(*d - '0');
      if (negative) {
        *out = Json(static_cast<Json::number_integer_t>(-static_cast<int64_t>(v)));
      } else {
        *out = Json(static_cast<Json::number_unsigned_t>(v));
      }
      return true;
    } else {
      (void)out;
      // Very long numbers could overflow a double.
      return p_ - start <= 300;
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Skips eight bytes at a time while none is a quote, a backslash, a control
  // character or non-ASCII.
  void skip_plain() {
    // These constants repeat one byte eight times, so a single subtraction or XOR acts on a whole
    // word.
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    while (end_ - p_ >= 8) {
      uint64_t w;
      // Copying avoids an unaligned or wrongly typed read through p_.
      std::memcpy(&w, p_, 8);
      // A byte equal to the quote becomes 0 here, and (0 - 1) & ~0 then has its high bit set. The
      // backslash is found the same way.
      uint64_t quote = w ^ (ones * '"');
      uint64_t slash = w ^ (ones * '\\');
      // A high bit marks a byte that is non-ASCII, below 0x20, a quote or a backslash. A borrow
      // can mark a neighbour wrongly, but only when a lower byte really is special, so the test
      // for the whole word is right even though it does not tell which byte it was.
      uint64_t special =
          (w | ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) &
          highs;
      // p_ stays at the start of this word, and the byte loop in string() finds the exact place.
      if (special) return;
      p_ += 8;
    }
  }

  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    return t;
  }();

  // Three bytes are enough because four hex digits reach at most 0xffff. For example 0xe9 gives
  // 0xc0 | 3 and 0x80 | 0x29, the bytes c3 a9.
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

  // Must be called at an opening quote. Each round takes a run of plain bytes, then deals with the
  // one byte that stopped it: the closing quote, an escape, a control character or the start of a
  // multi-byte character. Text is appended to *out, so the caller supplies an empty string; when
  // only checking, out is not touched.
  bool string(std::string* out) {
    ++p_;  // opening quote
    while (p_ < end_) {
      const char* run = p_;
      skip_plain();
      while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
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
          // Backslash, u and four digits must all lie within the text before any digit is read.
          if (end_ - p_ < 6) return false;
          int code = 0;
          for (int k = 2; k < 6; ++k) {
            int h = hex(p_[k]);
            if (h < 0) return false;
            code = code * 16 + h;
          }
          // Surrogates have meaning only in pairs, which this reader does not join, so they go to
          // the library.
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
      // The lead byte only suggests a length; the validity check decides. A stray 0x80 is tried as
      // two bytes, and a sequence cut off by the end of the text fails on the length alone.
      std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      std::size_t remaining = static_cast<std::size_t>(end_ - p_);
      if (len > remaining || !utf8::is_valid(std::string_view(p_, len))) return false;
      if constexpr (kBuild) out->append(p_, len);
      p_ += len;
    }
    // Reached when an escape or a multi-byte character was the last thing in the text and no
    // closing quote followed.
    return false;
  }

  // Expects the whitespace before the value to be skipped already, and picks the kind of value
  // from its first byte.
  bool value(Json* out) {
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{':
        return container('}', true, out);
      case '[':
        return container(']', false, out);
      case '"':
        if constexpr (kBuild) {
          *out = Json::string_t();
          // The string is filled in place inside *out, which saves building it elsewhere and
          // moving it.
          return string(&out->template get_ref<Json::string_t&>());
        } else {
          return string(nullptr);
        }
      case 't':
        // Set before the word is checked; a mismatch returns false and the value is discarded with
        // the rest.
        if constexpr (kBuild) *out = true;
        return literal("true");
      case 'f':
        if constexpr (kBuild) *out = false;
        return literal("false");
      case 'n':
        if constexpr (kBuild) *out = nullptr;
        return literal("null");
      default:
        return number(out);
    }
  }

  bool container(char close, bool object, Json* out) {
    // Bounds the recursion between value() and container(). A failed read does not count back
    // down, since false ends the whole read.
    if (++depth_ > kMaxJsonDepth) return false;
    if constexpr (kBuild) *out = object ? Json::object() : Json::array();
    ++p_;
    skip_ws();
    // An empty container is accepted only here. After a comma a closing bracket is not looked for,
    // so [1,] fails when value() meets the ].
    if (p_ < end_ && *p_ == close) {
      ++p_;
      --depth_;
      return true;
    }
    std::string key;
    while (true) {
      if (object) {
        // string() appends, so the previous key must go first; the buffer itself is reused from
        // member to member.
        if constexpr (kBuild) key.clear();
        if (p_ >= end_ || *p_ != '"' || !string(&key)) return false;
        skip_ws();
        if (p_ >= end_ || *p_ != ':') return false;
        ++p_;
        skip_ws();
      }
      if constexpr (kBuild) {
        // Built apart from its container and moved in only when complete.
        Json element;
        if (!value(&element)) return false;
        if (object) {
          // The last of duplicate keys wins, as with the library.
          out->template get_ref<Json::object_t&>().insert_or_assign(key, std::move(element));
        } else {
          out->template get_ref<Json::array_t&>().push_back(std::move(element));
        }
      } else {
        if (!value(nullptr)) return false;
      }
      skip_ws();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        skip_ws();
        continue;
      }
      if (*p_ != close) return false;
      ++p_;
      --depth_;
      return true;
    }
  }

  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
};

}  // namespace

namespace {

// The library's own reading of the text, through `inner`; its failure, if any.
template <class Inner>
std::optional<JsonParseError> library_parse(std::string_view text, Inner& inner) {
  try {
    DepthLimitedSax<Inner> sax(inner);
    if (Json::sax_parse(text.begin(), text.end(), &sax)) return std::nullopt;
    // Asked first, because a stop for depth leaves no error text to work from.
    if (sax.too_deep()) {
      std::size_t line = 0, column = 0;
      locate_too_deep(text, line, column);
      return make_error(std::string(kTooDeep), line, column);
    }
    return from_library_text(sax.error_text(), text, sax.error_position());
  } catch (const std::exception& ex) {
    return from_library_text(ex.what(), text, 0);
  }
}

}  // namespace

std::optional<JsonParseError> check_json(std::string_view text) {
  // True settles the matter; false only means that the library has to decide.
  if (QuickReader<false>(text).read(nullptr)) return std::nullopt;
  NullHandler handler;
  return library_parse(text, handler);
}

JsonParse parse_json(std::string_view text) {
  try {
    Json quick;
    if (QuickReader<true>(text).read(&quick)) return quick;
    // A fresh value, because the quick attempt may have left quick half built.
    Json root;
    // The builder writes into root by reference, so root must outlive it; false tells it not to
    // throw on errors.
    nlohmann::detail::json_sax_dom_parser<Json> dom(root, false);
    if (std::optional<JsonParseError> e = library_parse(text, dom)) return std::move(*e);
    return root;
  } catch (const std::exception& ex) {
    return from_library_text(ex.what(), text, 0);
  }
}

Result<Json> parse_json_value(std::string_view text) {
  JsonParse parsed = parse_json(text);
  if (auto* err = std::get_if<JsonParseError>(&parsed)) return NativeError::from_json(err->message);
  // The error case has returned above, so the variant holds a Json here and get cannot throw.
  return std::get<Json>(std::move(parsed));
}

std::string dump_compact(const Json& value) {
  // An indent of -1 keeps everything on one line, and false leaves non-ASCII characters unescaped.
  // With replace, bad UTF-8 becomes U+FFFD where the default would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace vx
