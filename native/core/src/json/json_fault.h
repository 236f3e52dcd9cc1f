#pragma once

// The reader's words for a text the JSON library refuses: what was wrong and
// where, worked out from what the library reports through its SAX interface
// (the byte offset it stopped at and the text of the token it was reading)
// and from what the parser was waiting for, never from the library's own
// messages.

#include <cstddef>
#include <string>
#include <string_view>

#include "vx/json.h"

namespace vx::detail {

// What the parser waits for next, as the SAX events so far tell it. A comma
// or colon gives no event: the fault's own place tells whether one was read.
enum class JsonExpecting {
  kValue,       // any value; also the first element or ']' after '['
  kKey,         // the first key of an object, or '}'
  kColon,       // the ':' after a key (or, once read, the value)
  kArrayNext,   // ',' or ']' after an element
  kObjectNext,  // ',' or '}' after a member
  kEnd,         // the end of the text after the whole value
};

// "parse error at line L, column C: reason".
JsonParseError json_error(std::string reason, std::size_t line, std::size_t column);

// The fault the parser met in `text` while expecting `expecting`: `position`
// counts the bytes it read (one past the text when it read the end) and
// `last_token` is its rendering of the bytes of the token it was reading
// (control bytes shown as <U+XXXX>).
JsonParseError describe_json_fault(std::string_view text, JsonExpecting expecting,
                                   std::size_t position, std::string_view last_token);

// The fault of a raw NUL byte at `at` after the whole value: the library
// takes a NUL for the end of the text, so it reads the value before it
// without complaint.
JsonParseError nul_after_value_error(std::string_view text, std::size_t at);

// The fault of a text nesting deeper than `max_depth`, placed at the bracket
// that goes past it. A text that carries documents may nest deeper than they
// by its own levels; the fault is still named by the documents' limit.
JsonParseError too_deep_error(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace vx::detail
