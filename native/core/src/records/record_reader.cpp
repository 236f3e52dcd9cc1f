/*
 * Checks parsed JSON against the C++ types wanted and copies the values out. Success is an empty
 * Error; a mismatch comes back as a text naming what was found and what was expected, and the
 * first one ends the read. The read_value overloads take single values, while read_record walks a
 * list of fields, each with its own read callback, over an object or an array. A record that fails
 * midway may already have had some fields written.
 */
#include "vx/record_reader.h"

#include <limits>

namespace vx::reader {

namespace {

// Escapes like a debug print of a string: quotes, backslashes and control
// characters.
std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that bytes of 0x80 and above are not taken for negative and caught by the control
  // test; UTF-8 text passes through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xf];
          out += "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\"";
  return out;
}

std::string length_text(std::string_view name, std::size_t count) {
  return "struct " + std::string(name) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

}  // namespace

std::string describe_found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + dump_compact(v) + "`";
    case Json::value_t::string:
      return "string " + debug_quoted(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe_found(v) + ", expected " + std::string(expected);
}

Error read_value(const Json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get_ref<const std::string&>();
  return std::nullopt;
}

Error read_value(const Json& v, int64_t& out) {
  // is_number_integer is also true for unsigned numbers, so these are kept out here and get the
  // range check below.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return std::nullopt;
  }
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // 9223372036854775807 still fits; one more is refused, since the cast would turn it negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return "invalid value: integer `" + std::to_string(u) + "`, expected i64";
    }
    out = static_cast<int64_t>(u);
    return std::nullopt;
  }
  return invalid_type(v, "i64");
}

Error read_value(const Json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

Error read_value(const Json& v, Json& out) {
  out = v;
  return std::nullopt;
}

Error read_record(const Json& v, std::string_view name, std::span<const Field> fields) {
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    // The object keeps its members in ascending byte order of their keys.
    for (const auto& [key, value] : v.items()) {
      // A key that matches no field is passed over without an error. With several bad values, the
      // key lowest in byte order is the one reported, not the first in the source text.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) {
          if (Error e = fields[i].read(value)) return e;
          seen[i] = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // An absent field that is not required keeps the value its member had before the read.
      if (!seen[i] && fields[i].required) {
        return "missing field `" + std::string(fields[i].key) + "`";
      }
    }
    return std::nullopt;
  }
  if (v.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Fields are matched by position here, and may_end_array decides what may be absent, not
      // required. Two elements for three fields give "invalid length 2" unless the third field may
      // end the array.
      if (i < v.size()) {
        if (Error e = fields[i].read(v[i])) return e;
      } else if (!fields[i].may_end_array) {
        return "invalid length " + std::to_string(i) + ", expected " +
               length_text(name, fields.size());
      }
    }
    // Tested after the elements, so a bad element is reported ahead of a surplus one.
    if (v.size() > fields.size()) {
      return "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
    }
    return std::nullopt;
  }
  return invalid_type(v, "struct " + std::string(name));
}

}  // namespace vx::reader
