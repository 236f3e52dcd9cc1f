#pragma once

// Writing JSON text straight into a string, without building a JSON tree
// first. Every writer appends exactly what the JSON library's compact dump
// (dump_compact) would write for the same value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vx/json.h"
#include "vx/json_writer.h"

namespace vx {

// The value, or null when there is none.
void append_json_optional(std::string& out, const std::optional<std::string>& v);
void append_json_optional(std::string& out, const std::optional<int64_t>& v);

// A parsed value: compact, object keys in ascending byte order.
void append_json_value(std::string& out, const Json& v);

}  // namespace vx
