// The sync shadow file's reader: any text gives a shadow or a reason, and a
// shadow written back reads as the same shadow.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "shadow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vexalune::sync::Shadow;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vexalune::sync::Outcome<Shadow> read = Shadow::parse(text);
  if (!read.ok()) {
    FUZZ_REQUIRE(!read.error().empty());
    return 0;
  }
  const std::string written = read.value().to_json_text();
  vexalune::sync::Outcome<Shadow> again = Shadow::parse(written);
  FUZZ_REQUIRE(again.ok());
  FUZZ_REQUIRE(again.value() == read.value());
  FUZZ_REQUIRE(again.value().to_json_text() == written);
  return 0;
}
