// A note's document and save input from any JSON text: the records read or
// refuse with a text, the plain text and preview keep their shape, and the
// stored form reads back as the same document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/store_internal.h"
#include "fuzz_check.h"
#include "text/plain_text.h"
#include "vx/json.h"
#include "vx/records.h"
#include "vx/utf8.h"

namespace {

bool is_space_byte(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class T>
void check_reader(const vx::ReadResult<T>& r) {
  if (!r.ok()) FUZZ_REQUIRE(!r.error().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vx::JsonParse parsed = vx::parse_json(text);
  const vx::Json* value = std::get_if<vx::Json>(&parsed);
  if (!value) return 0;

  const std::string plain = vx::derive_plain_text(*value);
  FUZZ_REQUIRE(vx::utf8::is_valid(plain));
  FUZZ_REQUIRE(vx::derive_plain_text(*value) == plain);
  // Lines are never empty and never start or end with white space.
  std::size_t start = 0;
  while (!plain.empty() && start <= plain.size()) {
    std::size_t end = plain.find('\n', start);
    if (end == std::string::npos) end = plain.size();
    const std::string_view line = std::string_view(plain).substr(start, end - start);
    FUZZ_REQUIRE(!line.empty());
    FUZZ_REQUIRE(vx::utf8::trim(line).size() == line.size());
    FUZZ_REQUIRE(!is_space_byte(line.front()) && !is_space_byte(line.back()));
    start = end + 1;
  }
  const std::string shown = vx::preview(plain);
  FUZZ_REQUIRE(vx::utf8::is_valid(shown));
  FUZZ_REQUIRE(vx::utf8::scalar_count(shown) <= 160);
  FUZZ_REQUIRE(shown.find('\n') == std::string::npos);
  FUZZ_REQUIRE(vx::preview(shown) == shown);

  // The stored form of the document reads back as the same value.
  const std::string stored = vx::write_content(*value);
  const vx::JsonParse again = vx::parse_json(stored);
  FUZZ_REQUIRE(std::holds_alternative<vx::Json>(again) && std::get<vx::Json>(again) == *value);
  FUZZ_REQUIRE(vx::derive_plain_text(std::get<vx::Json>(again)) == plain);

  check_reader(vx::read_save_note_input(*value));
  check_reader(vx::read_note(*value));
  check_reader(vx::read_folder(*value));
  check_reader(vx::read_note_query(*value));
  check_reader(vx::read_portable_attachment(*value));
  check_reader(vx::read_import_options(*value));
  return 0;
}
