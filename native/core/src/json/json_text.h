#pragma once

// Writing JSON text straight into a string, without building a JSON tree
// first. Every writer appends exactly what the JSON library's compact dump
// (dump_compact) would write for the same value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vx/json.h"

namespace vx {

// The text as a JSON string: quote, backslash and U+0000-U+001F escaped
// (\b \t \n \f \r, others as \u00xx in lower-case hex), everything else,
// "/" and U+007F included, as it stands. Text that is not valid UTF-8 gets
// the library's replacement characters instead of an exception.
void append_json_string(std::string& out, std::string_view text);

void append_json_int(std::string& out, int64_t v);

// The value, or null when there is none.
void append_json_optional(std::string& out, const std::optional<std::string>& v);
void append_json_optional(std::string& out, const std::optional<int64_t>& v);

// A parsed value: compact, object keys in ascending byte order.
void append_json_value(std::string& out, const Json& v);

}  // namespace vx
