#pragma once

// Writing JSON values straight into a string, for callers outside the store
// that write a large reply of their own form.

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// The text as a JSON string: quote, backslash and U+0000-U+001F escaped
// (\b \t \n \f \r, others as \u00xx in lower-case hex), everything else,
// "/" and U+007F included, as it stands. Text that is not valid UTF-8 gets
// the library's replacement characters instead of an exception.
void append_json_string(std::string& out, std::string_view text);

void append_json_int(std::string& out, int64_t v);

}  // namespace vx
