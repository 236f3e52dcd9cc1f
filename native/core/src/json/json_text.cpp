/*
 * Appends JSON text to a caller's string, keeping what it already holds. append_json_value walks a
 * parsed value recursively and hands strings, keys and integers to the small writers, while
 * floating-point numbers go through dump_compact. append_json_string copies stretches of ordinary
 * bytes whole and stops for bytes that need an escape or a UTF-8 check. Separators between pieces
 * appended by separate calls are up to the caller.
 */
#include "json/json_text.h"

#include <charconv>

#include "json/json_bytes.h"
#include "vx/utf8.h"

namespace vx {

namespace {

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default: {
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, 6);
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // Lets the fallback below take back the opening quote and whatever followed it, since
  // dump_compact adds quotes of its own.
  const std::size_t start = out.size();
  const char* p = text.data();
  const std::size_t n = text.size();
  bool checked_utf8 = false;
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    i = static_cast<std::size_t>(detail::plain_run_end(p + i, p + n) - p);
    if (i >= n) break;
    if (detail::kJsonByteClass[static_cast<unsigned char>(p[i])] == detail::kJsonHigh) {
      if (!checked_utf8) {
        // Everything before is ASCII, so the rest starts on a character.
        if (!utf8::is_valid(text.substr(i))) {
          // Rare (text made in code): the library's own replacement rules.
          out.resize(start);
          out += dump_compact(Json(std::string(text)));
          return;
        }
        // The check covered the whole rest of the text, so later high bytes stay in their run
        // without another check.
        checked_utf8 = true;
      }
      ++i;
      continue;
    }
    // run marks the first byte not yet copied. For a"b the quote is met at i = 1: a is copied, the
    // escape follows, and run becomes 2, which leaves b for the final append.
    out.append(p + run, i - run);
    append_escape(out, static_cast<unsigned char>(p[i]));
    run = ++i;
  }
  out.append(p + run, n - run);
  out += '"';
}

void append_json_int(std::string& out, int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_json_optional(std::string& out, const std::optional<std::string>& v) {
  if (v) {
    append_json_string(out, *v);
  } else {
    out += "null";
  }
}

void append_json_optional(std::string& out, const std::optional<int64_t>& v) {
  if (v) {
    append_json_int(out, *v);
  } else {
    out += "null";
  }
}

void append_json_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_json_int(out, v.get<Json::number_integer_t>());
      return;
    case Json::value_t::number_unsigned: {
      char buf[24];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get<Json::number_unsigned_t>());
      (void)ec;
      out.append(buf, static_cast<std::size_t>(end - buf));
      return;
    }
    case Json::value_t::string:
      append_json_string(out, v.get_ref<const Json::string_t&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : v.get_ref<const Json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_value(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json_value(out, item);
      }
      out += '}';
      return;
    }
    default:
      // Floating point numbers (the library's shortest round-trip form) and
      // the kinds parsing never makes.
      out += dump_compact(v);
      return;
  }
}

}  // namespace vx
