// The JSON reader and its quick cursor against the JSON library: the same
// outcome, the same value, the same failure text from every entry point.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "json/json_cursor.h"
#include "vx/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vx::JsonParse parsed = vx::parse_json(text);
  const std::optional<vx::JsonParseError> checked = vx::check_json(text);
  const vx::Json* value = std::get_if<vx::Json>(&parsed);
  const bool library_accepts = vx::Json::accept(text.begin(), text.end());

  if (value) {
    FUZZ_REQUIRE(!checked);
    FUZZ_REQUIRE(library_accepts);
    FUZZ_REQUIRE(*value == vx::Json::parse(text.begin(), text.end()));
    // What the store writes back reads as the same value.
    const vx::JsonParse again = vx::parse_json(vx::dump_compact(*value));
    FUZZ_REQUIRE(std::holds_alternative<vx::Json>(again) && std::get<vx::Json>(again) == *value);
  } else {
    const vx::JsonParseError& e = std::get<vx::JsonParseError>(parsed);
    FUZZ_REQUIRE(checked && checked->message == e.message);
    FUZZ_REQUIRE(e.line >= 1);
    // Only nesting, and a NUL byte that the library takes for the end of the
    // text, refuse what the library itself takes.
    if (library_accepts) {
      FUZZ_REQUIRE(e.reason == "nesting deeper than 128 levels" ||
                   text.find('\0') != std::string_view::npos);
    }
  }

  vx::Json quick;
  if (vx::detail::JsonCursor(text).read_whole<true>(&quick)) {
    FUZZ_REQUIRE(value && quick == *value && quick.dump() == value->dump());
  }
  if (vx::detail::JsonCursor(text).read_whole<false>(nullptr)) FUZZ_REQUIRE(value);

  // Stops at the first repeated key, even in text that breaks off later.
  (void)vx::has_duplicate_keys(text);

  // A member's text reads as the member of the parsed object (the last of
  // repeated keys).
  if (value && value->is_object()) {
    int checked_members = 0;
    for (const auto& [key, member] : value->items()) {
      if (++checked_members > 4) break;
      const std::optional<std::string_view> found = vx::member_text(text, key);
      if (!found) continue;  // the quick cursor leaves unusual text alone
      const vx::JsonParse member_parsed = vx::parse_json(*found);
      FUZZ_REQUIRE(std::holds_alternative<vx::Json>(member_parsed) &&
                   std::get<vx::Json>(member_parsed) == member);
    }
  } else {
    FUZZ_REQUIRE(!vx::member_text(text, "a"));
  }
  return 0;
}
