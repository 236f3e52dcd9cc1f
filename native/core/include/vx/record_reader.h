#pragma once

// The one mechanism that reads records from parsed JSON: the store's records
// and the command layer's payloads. A record is accepted as an object (keys
// visited in ascending byte order, unknown keys skipped) or as an array of
// its fields in declaration order. Failures are single texts such as
// "missing field `name`" or "invalid type: integer `5`, expected a string".

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx/json.h"

namespace vx::reader {

// None on success, else the failure text.
using Error = std::optional<std::string>;

// The value met, as failure texts describe it: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const Json& value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& value, std::string_view expected);

Error read_value(const Json& v, std::string& out);  // expected "a string"
Error read_value(const Json& v, int64_t& out);      // expected "i64"
Error read_value(const Json& v, bool& out);         // expected "a boolean"
Error read_value(const Json& v, Json& out);         // any value, null included

// null gives none, anything else is read as the inner type.
template <class T>
Error read_value(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T inner{};
  if (Error e = read_value(v, inner)) return e;
  out = std::move(inner);
  return std::nullopt;
}

// A JSON array, each element read in order; fails at the first bad element.
template <class T>
Error read_value(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<T> items;
  items.reserve(v.size());
  for (const Json& element : v) {
    T item{};
    if (Error e = read_value(element, item)) return e;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return std::nullopt;
}

struct Field {
  std::string_view key;
  // Object form: an absent key is "missing field `key`".
  bool required = true;
  // Array form: the array may end before this field (the field is then none).
  bool may_end_array = false;
  std::function<Error(const Json&)> read;
};

// A field read with read_value; required unless it is a std::optional.
template <class T>
Field field(std::string_view key, T& target) {
  return Field{key, true, false, [&target](const Json& v) { return read_value(v, target); }};
}

template <class T>
Field field(std::string_view key, std::optional<T>& target) {
  return Field{key, false, false, [&target](const Json& v) { return read_value(v, target); }};
}

// Reads an object or array into the fields; `name` is the record's name as
// in "struct {name}".
Error read_record(const Json& v, std::string_view name, std::span<const Field> fields);

inline Error read_record(const Json& v, std::string_view name,
                         std::initializer_list<Field> fields) {
  return read_record(v, name, std::span<const Field>(fields.begin(), fields.size()));
}

}  // namespace vx::reader
