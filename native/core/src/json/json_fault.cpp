/*
 * Builds the error for JSON text that was refused: a reason in words with its line and column.
 * describe_json_fault gets the position the library had reached and the bytes it shows as last
 * read. It finds where those bytes start, splits the text into tokens again from there up to the
 * position, and words the reason from the token it ends on and from what was expected. Text nested
 * too deep and a NUL after the value have their own functions, and all of them finish in
 * json_error.
 */
#include "json/json_fault.h"

#include <algorithm>
#include <array>

#include "vx/ascii.h"
#include "vx/utf8.h"

namespace vx::detail {

namespace {

// The tokens of JSON text as the library's lexer splits it. The reader only
// ever looks again at the few tokens the library has just read, to name the
// one it stopped at.
enum class Kind {
  kEnd,  // the end of the text, or a NUL byte, which the library takes for it
  kBeginArray,
  kEndArray,
  kBeginObject,
  kEndObject,
  kColon,
  kComma,
  kTrue,
  kFalse,
  kNull,
  kString,
  kNumber,
  kFault,  // bytes that make no token; `fault` says why
};

// The default kind is kFault, so fault() only has to fill in the start and the reason.
struct Token {
  Kind kind = Kind::kFault;
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the token; meaningless for a fault
  std::string fault;
};

std::string_view token_name(Kind kind) {
  switch (kind) {
    case Kind::kEnd:
      return "end of input";
    case Kind::kBeginArray:
      return "'['";
    case Kind::kEndArray:
      return "']'";
    case Kind::kBeginObject:
      return "'{'";
    case Kind::kEndObject:
      return "'}'";
    case Kind::kColon:
      return "':'";
    case Kind::kComma:
      return "','";
    case Kind::kTrue:
      return "true literal";
    case Kind::kFalse:
      return "false literal";
    case Kind::kNull:
      return "null literal";
    case Kind::kString:
      return "string literal";
    case Kind::kNumber:
      return "number literal";
    case Kind::kFault:
      break;
  }
  return "<parse error>";
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "U+001F" for a byte below 0x20.
std::string code_point(unsigned char c) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("U+00") + kDigits[c >> 4] + kDigits[c & 0xf];
}

std::string control_character_fault(unsigned char c) {
  static constexpr std::array<std::string_view, 0x20> kNames = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
      "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  std::string point = code_point(c);
  std::string fault = "invalid string: control character " + point + " (" + std::string(kNames[c]) +
                      ") must be escaped to \\u" + point.substr(2);
  // Pairs of a raw byte and the letter of its short escape, hence the step of two in the loop.
  constexpr std::string_view kShort = "\bb\tt\nn\ff\rr";
  for (std::size_t i = 0; i < kShort.size(); i += 2) {
    if (kShort[i] == static_cast<char>(c)) fault += std::string(" or \\") + kShort[i + 1];
  }
  return fault;
}

Token fault(std::size_t begin, std::string why) {
  Token t;
  t.begin = begin;
  t.fault = std::move(why);
  return t;
}

Token token(Kind kind, std::size_t begin, std::size_t end) {
  Token t;
  t.kind = kind;
  t.begin = begin;
  t.end = end;
  return t;
}

// The four hex digits of a \u escape at `at`, or -1.
int escape_code(std::string_view text, std::size_t at) {
  // The first test keeps the unsigned subtraction from wrapping when the start lies past the end.
  // The digits 00e9 add up to 14 * 16 + 9 = 233.
  if (at > text.size() || text.size() - at < 4) return -1;
  int code = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    int digit = ascii::hex_digit(text[k]);
    if (digit < 0) return -1;
    code = code * 16 + digit;
  }
  return code;
}

// Expects the opening quote at begin. Every fault carries the start of the string, not the
// offending byte, so that a caller can look at what precedes the whole token.
Token string_token(std::string_view text, std::size_t begin) {
  constexpr const char* kBadEscape = "invalid string: forbidden character after backslash";
  constexpr const char* kBadHex = "invalid string: '\\u' must be followed by 4 hex digits";
  constexpr const char* kLoneHigh =
      "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
  constexpr const char* kLoneLow =
      "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF";
  std::size_t i = begin + 1;
  while (true) {
    if (i >= text.size()) return fault(begin, "invalid string: missing closing quote");
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') return token(Kind::kString, begin, i + 1);
    if (c == '\\') {
      char e = i + 1 < text.size() ? text[i + 1] : '\0';
      if (e != 'u') {
        // At the end of the text `e` is NUL, which is no escape either.
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return fault(begin, kBadEscape);
        }
        i += 2;
        continue;
      }
      int code = escape_code(text, i + 2);
      if (code < 0) return fault(begin, kBadHex);
      i += 6;
      // A low surrogate is legal only as the second half of a pair, which the branch below
      // consumes whole, so one met here stands alone.
      if (code >= 0xdc00 && code <= 0xdfff) return fault(begin, kLoneLow);
      if (code >= 0xd800 && code <= 0xdbff) {
        // The four digits were just read, so i is at most the size of the text and substr cannot
        // throw.
        if (text.substr(i, 2) != "\\u") return fault(begin, kLoneHigh);
        int low = escape_code(text, i + 2);
        if (low < 0) return fault(begin, kBadHex);
        if (low < 0xdc00 || low > 0xdfff) return fault(begin, kLoneHigh);
        i += 6;
      }
      continue;
    }
    if (c < 0x20) return fault(begin, control_character_fault(c));
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The length comes from the lead byte alone. A stray byte from 0x80 to 0xBF counts as two and
    // is left to the UTF-8 check.
    std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    if (text.size() - i < len || !utf8::is_valid(text.substr(i, len))) {
      return fault(begin, "invalid string: ill-formed UTF-8 byte");
    }
    i += len;
  }
}

Token number_token(std::string_view text, std::size_t begin) {
  // Reading past the end yields NUL, which is neither a digit nor a mark of a number, so the steps
  // below need no bounds checks. In -0.5e+3 the index moves from 0 to 1, 2, 4, 5, 6 and ends at 7.
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  auto digits = [&](std::size_t i) {
    while (is_digit(at(i))) ++i;
    return i;
  };
  std::size_t i = begin;
  if (at(i) == '-') {
    ++i;
    if (!is_digit(at(i))) return fault(begin, "invalid number; expected digit after '-'");
  }
  // A leading zero is a whole integer part by itself: 012 gives the token 0, and 12 is left for
  // the next token.
  i = at(i) == '0' ? i + 1 : digits(i);
  if (at(i) == '.') {
    if (!is_digit(at(i + 1))) return fault(begin, "invalid number; expected digit after '.'");
    i = digits(i + 1);
  }
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-') {
      if (!is_digit(at(i + 1))) {
        return fault(begin, "invalid number; expected digit after exponent sign");
      }
      ++i;
    } else if (!is_digit(at(i))) {
      return fault(begin, "invalid number; expected '+', '-', or digit after exponent");
    }
    i = digits(i);
  }
  return token(Kind::kNumber, begin, i);
}

// The token after any white space from `at` (and, at the very start, after
// a byte order mark).
Token next_token(std::string_view text, std::size_t at) {
  constexpr std::string_view kBom = "\xef\xbb\xbf";
  if (at == 0 && !text.empty() && text[0] == kBom[0]) {
    // Once the first byte matches, the other two must follow; a partial mark is a fault of its
    // own, not a bad literal.
    if (text.substr(0, 3) != kBom) return fault(0, "invalid BOM; must be 0xEF 0xBB 0xBF if given");
    at = 3;
  }
  while (at < text.size() && is_space(text[at])) ++at;
  // The end token reaches one past the text, because the library counts reading the end as one
  // more position. Without this, stopping_token would not reach such a position.
  if (at >= text.size()) return token(Kind::kEnd, at, text.size() + 1);
  constexpr std::string_view kMarks = "[]{}:,";
  // Must stay in the order of kMarks, as the index found there is used here.
  constexpr std::array<Kind, 6> kMarkKinds = {Kind::kBeginArray,  Kind::kEndArray,
                                              Kind::kBeginObject, Kind::kEndObject,
                                              Kind::kColon,       Kind::kComma};
  char c = text[at];
  if (std::size_t mark = kMarks.find(c); mark != std::string_view::npos) {
    return token(kMarkKinds[mark], at, at + 1);
  }
  for (auto [word, kind] : {std::pair{std::string_view("true"), Kind::kTrue},
                            std::pair{std::string_view("false"), Kind::kFalse},
                            std::pair{std::string_view("null"), Kind::kNull}}) {
    if (c != word[0]) continue;
    // Only the word itself is compared, so in truex the token true is found first and the x fails
    // as the next token.
    if (text.substr(at, word.size()) != word) return fault(at, "invalid literal");
    return token(kind, at, at + word.size());
  }
  if (c == '"') return string_token(text, at);
  if (c == '-' || is_digit(c)) return number_token(text, at);
  if (c == '\0') return token(Kind::kEnd, at, at + 1);
  return fault(at, "invalid literal");
}

// Where in `text` the bytes the library shows as `shown` begin, given that
// they end at `end`.
std::size_t shown_start(std::string_view text, std::size_t end, std::string_view shown) {
  // Walks back through the text and the shown bytes together. A control byte takes one place in
  // the text but eight when shown, as in <U+000A>, so a quote, an a and a line feed match ten
  // shown characters. A mismatch ends the walk at the last byte that agreed.
  std::size_t i = end;
  std::size_t j = shown.size();
  while (i > 0 && j > 0) {
    unsigned char c = static_cast<unsigned char>(text[i - 1]);
    std::size_t width = 1;
    if (c < 0x20) {
      width = 8;
      if (j < width || shown.substr(j - width) != "<" + code_point(c) + ">") break;
    } else if (shown[j - 1] != text[i - 1]) {
      break;
    }
    j -= width;
    --i;
  }
  return i;
}

// The token the library stopped at: the last of those whose bytes it shows.
Token stopping_token(std::string_view text, std::size_t position, std::string_view shown) {
  // The position can be one past the text when the end was read, so it is cut back before bytes
  // are compared.
  std::size_t at = shown_start(text, std::min(position, text.size()), shown);
  while (true) {
    Token t = next_token(text, at);
    // A fault must return before its end is used, since that stays 0 and would restart the scan.
    // For [1 2 with position 4 and 1 2 shown, the scan starts at 1, passes the token ending at 2
    // and returns the one ending at 4.
    if (t.kind == Kind::kFault || t.end >= position) return t;
    at = t.end;
  }
}

// True when the last byte before `at`, white space aside, is `mark`.
bool follows(std::string_view text, std::size_t at, char mark) {
  while (at > 0 && is_space(text[at - 1])) --at;
  return at > 0 && text[at - 1] == mark;
}

// Line and column as the library counts them after reading `position` bytes:
// a line feed starts a line at column 0, and reading the end counts a column.
void locate(std::string_view text, std::size_t position, std::size_t& line, std::size_t& column) {
  line = 1;
  column = 0;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  if (position > text.size()) ++column;
}

}  // namespace

JsonParseError json_error(std::string reason, std::size_t line, std::size_t column) {
  JsonParseError e;
  // The message must be put together before the reason is moved from.
  e.message = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
              ": " + reason;
  e.reason = std::move(reason);
  e.line = line;
  e.column = column;
  return e;
}

JsonParseError describe_json_fault(std::string_view text, JsonExpecting expecting,
                                   std::size_t position, std::string_view last_token) {
  Token stop = stopping_token(text, position, last_token);
  std::size_t line = 0, column = 0;
  locate(text, position, line, column);

  // These defaults also serve the cases below that break early, where the separator was already
  // read and a value was due.
  std::string_view context = "value";
  std::string_view expected = "'[', '{', or a literal";
  switch (expecting) {
    case JsonExpecting::kValue:
      break;
    case JsonExpecting::kKey:
      context = "object key";
      expected = "string literal";
      break;
    case JsonExpecting::kColon:
      // In {"a":] the colon is there, so a value was missing; in {"a" 1} the colon itself was.
      if (follows(text, stop.begin, ':')) break;
      context = "object separator";
      expected = "':'";
      break;
    case JsonExpecting::kArrayNext:
      // [1,] lacks a value after the comma, while [1 2] lacks the closing bracket.
      if (follows(text, stop.begin, ',')) break;
      context = "array";
      expected = "']'";
      break;
    case JsonExpecting::kObjectNext:
      if (follows(text, stop.begin, ',')) {
        context = "object key";
        expected = "string literal";
      } else {
        context = "object";
        expected = "'}'";
      }
      break;
    case JsonExpecting::kEnd:
      expected = "end of input";
      break;
  }
  // After a complete value the context is still "value", but only the end may follow, so a number
  // there is unexpected and not an overflow.
  bool at_value = context == "value" && expecting != JsonExpecting::kEnd;
  // A well-formed number where a value belongs is refused only for being out
  // of range.
  if (at_value && stop.kind == Kind::kNumber) {
    return json_error("number overflow parsing '" + utf8::quoted_value(last_token) + "'", line,
                      column);
  }
  // The library takes back the byte after a number; a line feed taken back
  // leaves its column at 0.
  if (stop.kind == Kind::kNumber && stop.end < text.size() && text[stop.end] == '\n') column = 0;

  std::string reason = "syntax error while parsing " + std::string(context) + " - ";
  if (stop.kind == Kind::kFault) {
    reason += stop.fault + "; last read: '" + utf8::quoted_value(last_token) + "'";
    // A malformed token in a value's place is reported without an expectation; elsewhere, as for a
    // key, the expectation stays.
    if (at_value) expected = {};
  } else {
    // For [1 2] the whole reason reads "syntax error while parsing array - unexpected number
    // literal; expected ']'".
    reason += "unexpected " + std::string(token_name(stop.kind));
  }
  if (!expected.empty()) reason += "; expected " + std::string(expected);
  return json_error(std::move(reason), line, column);
}

JsonParseError nul_after_value_error(std::string_view text, std::size_t at) {
  std::size_t line = 0, column = 0;
  // Here at is the index of the NUL, and one is added so that the column counts the NUL too.
  locate(text, at + 1, line, column);
  return json_error(
      "syntax error while parsing value - invalid literal; last read: '<U+0000>'; expected end "
      "of input",
      line, column);
}

JsonParseError too_deep_error(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t line = 1;
  std::size_t column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (in_string) {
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
      if (++depth > max_depth) break;
    } else if (c == ']' || c == '}') {
      // An unmatched closing bracket must not wrap the unsigned depth below zero.
      if (depth > 0) --depth;
    }
  }
  return json_error("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", line,
                    column);
}

}  // namespace vx::detail
