/*
 * Checks the Base64 encoder and its strict decoder. Known pairs and round trips cover valid text,
 * while a table of malformed strings fixes which error is reported for each. A decode answers
 * either bytes or an error, so the tests look at which alternative is held before reading it.
 */
#include "vx/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    std::string plain;
    std::string encoded;
  };
  // The last plain text splits into the six-bit values 62, 63, 62, 63, which brings out both
  // non-alphanumeric symbols, '+' and '/'.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded) << c.plain;
    Base64Decode decoded = base64_decode(c.encoded);
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(decoded)) << c.encoded;
    EXPECT_EQ(std::get<std::vector<uint8_t>>(decoded), bytes_of(c.plain)) << c.encoded;
  }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
  std::vector<uint8_t> all;
  // Since 7 and 256 share no factor, each run of 256 bytes holds every value once; the i / 256
  // term shifts the next run by one.
  for (int i = 0; i < 256 * 3 + 2; ++i)
    all.push_back(static_cast<uint8_t>((i * 7 + i / 256) & 0xff));
  // Lengths 0 to 16 are taken one by one, then in steps of 97. As 97 leaves 1 when divided by 3,
  // the longer ones still go through all three padding cases.
  for (std::size_t n = 0; n <= all.size(); n += (n < 16 ? 1 : 97)) {
    std::span<const uint8_t> part(all.data(), n);
    std::string text = base64_encode(part);
    EXPECT_EQ(text.size() % 4, 0u);
    Base64Decode back = base64_decode(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(back)) << n;
    EXPECT_EQ(std::get<std::vector<uint8_t>>(back), std::vector<uint8_t>(part.begin(), part.end()));
  }
}

TEST(Base64Test, RefusesEveryNonCanonicalFormWithItsReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Errors give the byte in decimal and its offset from zero. In "Zh==" the 'h' stands for 33,
  // binary 100001, whose low four bits fall outside the single byte and are not zero, hence symbol
  // 104 at offset 1.
  const Case cases[] = {
      // padding missing, short or surplus
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm9vYg", "Invalid padding"},
      {"Zm9vYmE", "Invalid padding"},
      {"Zm9v=", "Invalid symbol 61, offset 4."},
      {"Zg===", "Invalid symbol 61, offset 2."},
      {"Z===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"Zg=A", "Invalid symbol 61, offset 2."},
      // a single symbol cannot end the data
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      // bits after the last full byte must be zero
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      // characters outside the alphabet, whitespace and the URL-safe ones included
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm9v\r\nYmFy", "Invalid symbol 13, offset 4."},
      {"Zm-v", "Invalid symbol 45, offset 2."},
      {"Zm_v", "Invalid symbol 95, offset 2."},
      {"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
      {std::string("Zm\0v", 4), "Invalid symbol 0, offset 2."},
  };
  for (const Case& c : cases) {
    Base64Decode decoded = base64_decode(c.text);
    ASSERT_TRUE(std::holds_alternative<Base64Error>(decoded)) << c.text;
    EXPECT_EQ(std::get<Base64Error>(decoded).reason(), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace vx
