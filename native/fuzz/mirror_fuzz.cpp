// The cloud bridge's mirror file reader: any text gives a mirror or none,
// never a crash, and a mirror written back reads as the same mirror.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "mirror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<vx::bridge::Mirror> read = vx::bridge::decode_mirror(text);
  if (!read) return 0;
  const std::string written = vx::bridge::encode_mirror(*read);
  std::optional<vx::bridge::Mirror> again = vx::bridge::decode_mirror(written);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(again->token == read->token);
  FUZZ_REQUIRE(again->deleted == read->deleted);
  FUZZ_REQUIRE(again->state == read->state);
  FUZZ_REQUIRE(again->database_token == read->database_token);
  FUZZ_REQUIRE(again->records.size() == read->records.size());
  FUZZ_REQUIRE(vx::bridge::encode_mirror(*again) == written);
  return 0;
}
