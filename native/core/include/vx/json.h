#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vx/error.h"

namespace vx {

// Object members in ascending byte order of their keys.
using Json = nlohmann::json;
// Object members in insertion order (records in field order).
using OrderedJson = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted from outside input. The JSON
// library has no limit of its own, and a value nested far deeper crashes the
// process when it is written or copied.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Levels a portable library adds around each note's document (the library,
// its notes and the note), and levels an IPC message adds around a payload's
// values (the message, its arguments and the payload). A document may nest
// kMaxJsonDepth levels wherever it travels, so the texts that carry one may
// nest deeper by these.
inline constexpr std::size_t kLibraryNesting = 3;
inline constexpr std::size_t kMessageNesting = 3;

// True when arrays and objects nest more than `limit` levels in the value.
bool nests_deeper_than(const Json& value, std::size_t limit);

// A document the store keeps (a note's content, the preferences) nests at
// most kMaxJsonDepth levels, however it arrived, so that every library the
// store exports can be imported again: else "JSON error: nesting deeper than
// 128 levels".
Status check_document_depth(const Json& document);

struct JsonParseError {
  std::string reason;   // the reader's description of the fault
  std::size_t line;     // 1-based
  std::size_t column;   // 1-based byte column on that line
  std::string message;  // "parse error at line L, column C: reason"
};

using JsonParse = std::variant<Json, JsonParseError>;

// Parses JSON text from outside the store; refuses nesting deeper than
// `max_depth` (kMaxJsonDepth, or more for a text that carries documents).
// Never throws.
JsonParse parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The failure parse_json would report for the text, or none when it parses;
// builds no value, so checking a stored document (or a whole library file)
// is cheap.
std::optional<JsonParseError> check_json(std::string_view text,
                                         std::size_t max_depth = kMaxJsonDepth);

// True when some object in the JSON text names a key twice. parse_json keeps
// the last of repeated keys; readers that must refuse them ask this first.
// Text that does not parse, or nests deeper than kMaxJsonDepth, gives false:
// parse_json refuses it by itself.
bool has_duplicate_keys(std::string_view text);

// The text of the value under `key` in the object that is the whole of
// `object` (the last of repeated keys, as the parsed value keeps), or none
// when the text is not such an object. Lets a reader take one member of a
// large message without parsing the rest into a value.
std::optional<std::string_view> member_text(std::string_view object, std::string_view key,
                                            std::size_t max_depth = kMaxJsonDepth);

// parse_json with its failure as the store's "JSON error: ..." validation error.
Result<Json> parse_json_value(std::string_view text);

// Compact text (no whitespace between tokens). Invalid UTF-8 inside strings is
// replaced rather than thrown.
std::string dump_compact(const Json& value);
std::string dump_compact(const OrderedJson& value);

}  // namespace vx
